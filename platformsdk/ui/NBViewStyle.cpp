#include "platformsdk/ui/NBViewStyle.h"

#include <glib.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/label.h>

#include <sstream>

namespace tolvan {

namespace {

// Each widget keeps one provider of its own, so later calls add to its look instead of
// stacking providers.
void addRule(Gtk::Widget& widget, const std::string& declarations)
{
    static const char* const kKey = "nb-view-style";
    auto* provider = static_cast<Gtk::CssProvider*>(widget.get_data(kKey));
    std::string* rules = nullptr;
    if (!provider) {
        auto created = Gtk::CssProvider::create();
        widget.get_style_context()->add_provider(created, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 2);
        provider = created.get();
        provider->reference();
        widget.set_data(kKey, provider, [](void* data) { static_cast<Gtk::CssProvider*>(data)->unreference(); });
        rules = new std::string;
        widget.set_data("nb-view-style-rules", rules, [](void* data) { delete static_cast<std::string*>(data); });
    } else {
        rules = static_cast<std::string*>(widget.get_data("nb-view-style-rules"));
    }
    *rules += declarations;
    provider->load_from_data("* { " + *rules + " }");
}

} // namespace

void NBViewStyle::setBorder(Gtk::Widget& widget, double width, const NBColor& color)
{
    std::ostringstream css;
    css << "border: " << width << "px solid " << color.css() << "; ";
    addRule(widget, css.str());
}

void NBViewStyle::setCornerRadius(Gtk::Widget& widget, double radius)
{
    std::ostringstream css;
    css << "border-radius: " << radius << "px; ";
    addRule(widget, css.str());
}

void NBViewStyle::setShadow(Gtk::Widget& widget, double cornerRadius, double shadowRadius, double offsetX,
                            double offsetY)
{
    std::ostringstream css;
    css << "border-radius: " << cornerRadius << "px; box-shadow: " << offsetX << "px " << offsetY << "px "
        << shadowRadius << "px rgba(230,230,230,0.9); ";
    addRule(widget, css.str());
}

void NBViewStyle::setBackgroundColor(Gtk::Widget& widget, const NBColor& color)
{
    addRule(widget, "background-image: none; background-color: " + color.css() + "; ");
}

void NBViewStyle::setPriceText(Gtk::Label& label, const std::string& text, double firstFontSize)
{
    label.set_use_markup(false);
    label.set_text(text);
    if (text.empty() || !g_utf8_validate(text.data(), gssize(text.size()), nullptr)) {
        Pango::AttrList none;
        label.set_attributes(none);
        return;
    }
    const char* second = g_utf8_next_char(text.data());
    Pango::AttrList attributes;
    auto size = Pango::Attribute::create_attr_size_absolute(int(firstFontSize * PANGO_SCALE));
    size.set_start_index(0);
    size.set_end_index(unsigned(second - text.data()));
    attributes.insert(size);
    label.set_attributes(attributes);
}

} // namespace tolvan
