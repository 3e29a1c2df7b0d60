#include "platformsdk/ui/NBTextMetrics.h"

#include <pango/pangocairo.h>

#include <cmath>
#include <memory>
#include <string>

namespace tolvan {

namespace {

struct LayoutDeleter {
    void operator()(PangoLayout* layout) const { g_object_unref(layout); }
};
using Layout = std::unique_ptr<PangoLayout, LayoutDeleter>;

double effectiveSize(double fontSize)
{
    return fontSize <= 0 ? 13 : fontSize;
}

// A layout of the text in the system font at the size (points as pixels, as the screens
// are laid out), wrapped at `width` when it is positive.
Layout layoutFor(std::string_view text, double fontSize, double width)
{
    PangoFontMap* map = pango_cairo_font_map_get_default();
    PangoContext* context = pango_font_map_create_context(map);
    Layout layout(pango_layout_new(context));
    g_object_unref(context);
    PangoFontDescription* font = pango_font_description_from_string("Sans");
    pango_font_description_set_absolute_size(font, effectiveSize(fontSize) * PANGO_SCALE);
    pango_layout_set_font_description(layout.get(), font);
    pango_font_description_free(font);
    std::string shown = text.empty() ? std::string("无") : std::string(text);
    pango_layout_set_text(layout.get(), shown.c_str(), int(shown.size()));
    if (width > 0) {
        pango_layout_set_width(layout.get(), int(width * PANGO_SCALE));
        pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
    }
    return layout;
}

} // namespace

double NBTextMetrics::lineHeight(double fontSize)
{
    Layout layout = layoutFor("无", fontSize, 0);
    int width = 0;
    int height = 0;
    pango_layout_get_pixel_size(layout.get(), &width, &height);
    return height;
}

double NBTextMetrics::widthWithText(std::string_view text, double height, double fontSize)
{
    (void)height; // one line whatever its height: the width alone is asked for
    Layout layout = layoutFor(text, fontSize, 0);
    PangoRectangle logical {};
    pango_layout_get_extents(layout.get(), nullptr, &logical);
    return std::ceil(double(logical.width) / PANGO_SCALE);
}

double NBTextMetrics::heightWithText(std::string_view text, double width, double fontSize)
{
    if (width <= 0) {
        return 0;
    }
    Layout layout = layoutFor(text, fontSize, width);
    PangoRectangle logical {};
    pango_layout_get_extents(layout.get(), nullptr, &logical);
    return std::ceil(double(logical.height) / PANGO_SCALE);
}

int NBTextMetrics::rows(std::string_view text, double width, double fontSize)
{
    double line = lineHeight(fontSize);
    return line > 0 ? int(heightWithText(text, width, fontSize) / line) : 0;
}

} // namespace tolvan
