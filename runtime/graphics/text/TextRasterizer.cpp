#include "runtime/graphics/text/TextRasterizer.h"

#include "runtime/graphics/text/FontFace.h"
#include "runtime/graphics/text/TextLayout.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace tolvan {

namespace {

// Glyphs drawn larger than this many pixels are filled as outlines.
constexpr double kLargestGlyphImage = 256;

// tan 10 degrees: the slant of italic, a shear of the upright outlines.
constexpr double kItalicShear = 0.17632698070846498;

struct SurfaceDeleter {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct CairoDeleter {
    void operator()(cairo_t* cairo) const { cairo_destroy(cairo); }
};

void selectFont(cairo_t* cairo, const FontFace& face)
{
    cairo_set_font_face(cairo, static_cast<cairo_font_face_t*>(face.cairoFontFace()));
    cairo_matrix_t matrix;
    // Glyph space is y down: a point above the baseline has negative y and leans right.
    cairo_matrix_init(&matrix, face.size(), 0, face.italic() ? -kItalicShear * face.size() : 0, face.size(), 0, 0);
    cairo_set_font_matrix(cairo, &matrix);
    cairo_font_options_t* options = cairo_font_options_create();
    // Advances come from the layout, so hinting must not move the outlines off them.
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_set_font_options(cairo, options);
    cairo_font_options_destroy(options);
}

} // namespace

bool TextRasterizer::measure(const std::shared_ptr<FontFace>& face, std::string_view text, double& width,
                             double& height)
{
    width = height = 0;
    if (!face || text.empty())
        return false;
    const TextLayout layout(face, text);
    width = double(face->strokeWidth()) + std::floor(layout.width());
    height = double(face->strokeWidth()) + face->lineHeight();
    return width >= 1 && height >= 1 && std::isfinite(width) && std::isfinite(height);
}

TextBitmap TextRasterizer::rasterize(const std::shared_ptr<FontFace>& face, std::string_view text, uint32_t rgb,
                                     bool stroke, int32_t maxSide)
{
    double width = 0, height = 0;
    if (!measure(face, text, width, height) || maxSide < 1)
        return {};
    TextWindow window;
    window.height = std::floor(std::min(height, double(maxSide)));
    window.width = std::floor(std::min({width, double(maxSide), kMaxBitmapBytes / 4 / std::max(window.height, 1.0)}));
    return rasterize(face, text, rgb, stroke, window);
}

TextBitmap TextRasterizer::rasterize(const std::shared_ptr<FontFace>& face, std::string_view text, uint32_t rgb,
                                     bool stroke, const TextWindow& window)
{
    TextBitmap bitmap;
    if (!face || text.empty() || !(window.resolution > 0) || !(window.width >= 1) || !(window.height >= 1))
        return bitmap;
    const double pixels = std::ceil(window.width * window.resolution) * std::ceil(window.height * window.resolution);
    if (!(pixels * 4 <= kMaxBitmapBytes * 1.01 + 4096))
        return bitmap;
    const TextLayout layout(face, text);
    const float strokeWidth = face->strokeWidth();
    bitmap.width = int32_t(std::ceil(window.width * window.resolution));
    bitmap.height = int32_t(std::ceil(window.height * window.resolution));

    std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, bitmap.width, bitmap.height));
    std::unique_ptr<cairo_t, CairoDeleter> cairo(cairo_create(surface.get()));
    if (cairo_status(cairo.get()) != CAIRO_STATUS_SUCCESS)
        return {};
    cairo_scale(cairo.get(), window.resolution, window.resolution);
    cairo_translate(cairo.get(), strokeWidth / 2.0 - window.left, face->ascent() + strokeWidth / 2.0 - window.top);
    cairo_set_source_rgb(cairo.get(), double((rgb >> 16) & 0xFF) / 255.0, double((rgb >> 8) & 0xFF) / 255.0,
                         double(rgb & 0xFF) / 255.0);

    // Glyphs go to Cairo one run (one font) at a time.
    const auto& glyphs = layout.glyphs();
    std::vector<cairo_glyph_t> batch;
    auto forEachRun = [&](auto&& draw) {
        for (size_t start = 0; start < glyphs.size();) {
            size_t end = start;
            batch.clear();
            while (end < glyphs.size() && glyphs[end].run == glyphs[start].run) {
                batch.push_back({glyphs[end].glyph, glyphs[end].x, glyphs[end].y});
                ++end;
            }
            const FontFace& runFace = *layout.runs()[glyphs[start].run];
            selectFont(cairo.get(), runFace);
            draw(runFace);
            start = end;
        }
    };
    if (stroke) {
        cairo_set_line_width(cairo.get(), strokeWidth);
        cairo_set_line_cap(cairo.get(), CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cairo.get(), CAIRO_LINE_JOIN_ROUND);
        forEachRun([&](const FontFace&) { cairo_glyph_path(cairo.get(), batch.data(), int(batch.size())); });
        cairo_stroke(cairo.get());
    } else {
        forEachRun([&](const FontFace& runFace) {
            // Large outlines are filled as paths, which Cairo clips to the surface; as glyph
            // images it would render each whole glyph first, however little of it shows.
            if (!runFace.hasColour() && double(runFace.size()) * window.resolution > kLargestGlyphImage) {
                cairo_glyph_path(cairo.get(), batch.data(), int(batch.size()));
                cairo_fill(cairo.get());
            } else {
                cairo_show_glyphs(cairo.get(), batch.data(), int(batch.size()));
            }
        });
    }
    cairo_surface_flush(surface.get());

    // Cairo's ARGB32 is premultiplied native-endian words; GL wants RGBA bytes.
    const int32_t stride = cairo_image_surface_get_stride(surface.get());
    const uint8_t* source = cairo_image_surface_get_data(surface.get());
    bitmap.rgba.resize(size_t(bitmap.width) * size_t(bitmap.height) * 4);
    for (int32_t row = 0; row < bitmap.height; ++row) {
        const auto* words = reinterpret_cast<const uint32_t*>(source + size_t(row) * size_t(stride));
        uint8_t* out = bitmap.rgba.data() + size_t(row) * size_t(bitmap.width) * 4;
        for (int32_t column = 0; column < bitmap.width; ++column) {
            const uint32_t pixel = words[column];
            out[0] = uint8_t(pixel >> 16);
            out[1] = uint8_t(pixel >> 8);
            out[2] = uint8_t(pixel);
            out[3] = uint8_t(pixel >> 24);
            out += 4;
        }
    }
    return bitmap;
}

GlyphBitmap TextRasterizer::rasterizeGlyph(const FontFace& face, uint32_t glyph, int32_t phaseX, int32_t phaseY)
{
    GlyphBitmap out;
    // The ink box first, measured on a surface of one pixel.
    std::unique_ptr<cairo_surface_t, SurfaceDeleter> probe(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1));
    std::unique_ptr<cairo_t, CairoDeleter> measure(cairo_create(probe.get()));
    if (cairo_status(measure.get()) != CAIRO_STATUS_SUCCESS)
        return out;
    selectFont(measure.get(), face);
    cairo_glyph_t placed {glyph, 0, 0};
    cairo_text_extents_t extents {};
    cairo_glyph_extents(measure.get(), &placed, 1, &extents);
    if (cairo_status(measure.get()) != CAIRO_STATUS_SUCCESS || !(extents.width > 0) || !(extents.height > 0)
        || !std::isfinite(extents.x_bearing + extents.y_bearing + extents.width + extents.height))
        return out;
    // Room for the pen's phase, anti-aliasing and synthetic bold, which the box may leave out.
    const double pad = 2.0 + std::ceil(double(face.size()) / 16.0);
    const double left = std::floor(extents.x_bearing - pad), top = std::floor(extents.y_bearing - pad);
    const double right = std::ceil(extents.x_bearing + extents.width + pad + 1);
    const double bottom = std::ceil(extents.y_bearing + extents.height + pad + 1);
    constexpr double kMaxSide = 4096;
    if (right - left > kMaxSide || bottom - top > kMaxSide)
        return out;
    const int32_t width = int32_t(right - left), height = int32_t(bottom - top);

    std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    std::unique_ptr<cairo_t, CairoDeleter> cairo(cairo_create(surface.get()));
    if (cairo_status(cairo.get()) != CAIRO_STATUS_SUCCESS)
        return out;
    selectFont(cairo.get(), face);
    cairo_set_source_rgb(cairo.get(), 1, 1, 1);
    placed.x = -left + double(phaseX) / 4.0;
    placed.y = -top + double(phaseY) / 4.0;
    cairo_show_glyphs(cairo.get(), &placed, 1);
    cairo_surface_flush(surface.get());

    // Trimmed to the pixels with ink; white coverage has all four channels equal, anything
    // else is a glyph of its own colours.
    const int32_t stride = cairo_image_surface_get_stride(surface.get());
    const uint8_t* source = cairo_image_surface_get_data(surface.get());
    auto word = [&](int32_t x, int32_t y) { return reinterpret_cast<const uint32_t*>(source + size_t(y) * size_t(stride))[x]; };
    int32_t x0 = width, y0 = height, x1 = -1, y1 = -1;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t pixel = word(x, y);
            if (!pixel)
                continue;
            x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
            const uint32_t a = pixel >> 24;
            if (((pixel >> 16) & 0xFF) != a || ((pixel >> 8) & 0xFF) != a || (pixel & 0xFF) != a)
                out.colour = true;
        }
    }
    if (x1 < 0)
        return out;
    out.left = int32_t(left) + x0;
    out.top = int32_t(top) + y0;
    out.pixels.width = x1 - x0 + 1;
    out.pixels.height = y1 - y0 + 1;
    out.pixels.rgba.resize(size_t(out.pixels.width) * size_t(out.pixels.height) * 4);
    uint8_t* to = out.pixels.rgba.data();
    for (int32_t y = y0; y <= y1; ++y) {
        for (int32_t x = x0; x <= x1; ++x) {
            const uint32_t pixel = word(x, y);
            *to++ = uint8_t(pixel >> 16);
            *to++ = uint8_t(pixel >> 8);
            *to++ = uint8_t(pixel);
            *to++ = uint8_t(pixel >> 24);
        }
    }
    return out;
}

} // namespace tolvan
