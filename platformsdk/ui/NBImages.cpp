/*
 * Paints images in memory with cairo and hands them over as pixbufs. Both makers fill a surface
 * through a context and finish in toPixbuf, which copies the pixels out, so no cairo object leaves
 * here.
 */
#include "platformsdk/ui/NBImages.h"

#include <cairomm/context.h>
#include <cairomm/surface.h>
#include <gdkmm/general.h>
#include <gdkmm/pixbuf.h>

namespace tolvan {

namespace {

Glib::RefPtr<Gdk::Pixbuf> toPixbuf(const Cairo::RefPtr<Cairo::ImageSurface>& surface)
{
    // Drawing may still be pending in the surface; the flush completes it before the pixels are
    // read.
    surface->flush();
    return Gdk::Pixbuf::create(Cairo::RefPtr<Cairo::Surface>(surface), 0, 0, surface->get_width(),
                               surface->get_height());
}

} // namespace

Glib::RefPtr<Gdk::Pixbuf> NBImages::imageWithColor(const NBColor& color)
{
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 1, 1);
    auto cr = Cairo::Context::create(surface);
    cr->set_source_rgba(color.red, color.green, color.blue, color.alpha);
    cr->paint();
    return toPixbuf(surface);
}

Glib::RefPtr<Gdk::Pixbuf> NBImages::gradientColorImage(const std::vector<NBColor>& colors, int type, int width,
                                                       int height)
{
    if (colors.empty() || width <= 0 || height <= 0) {
        return {};
    }
    // The axis starts as top to bottom, and each case moves only the ends that differ. For 200 ×
    // 100, TopRightToBottomLeft runs from (200, 0) to (0, 100).
    double x0 = 0, y0 = 0, x1 = 0, y1 = height;
    switch (Gradient(type)) {
    case Gradient::LeftToRight:
        x1 = width;
        y1 = 0;
        break;
    case Gradient::TopLeftToBottomRight:
        x1 = width;
        break;
    case Gradient::TopRightToBottomLeft:
        x0 = width;
        break;
    default:
        break;
    }
    auto gradient = Cairo::LinearGradient::create(x0, y0, x1, y1);
    // Past its ends the gradient keeps its end colours.
    gradient->set_extend(Cairo::EXTEND_PAD);
    for (size_t i = 0; i < colors.size(); ++i) {
        // Three colours land at 0, 0.5 and 1; a single colour takes 0, which avoids a division by
        // zero.
        double offset = colors.size() == 1 ? 0 : double(i) / double(colors.size() - 1);
        gradient->add_color_stop_rgb(offset, colors[i].red, colors[i].green, colors[i].blue);
    }
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_RGB24, width, height);
    auto cr = Cairo::Context::create(surface);
    cr->set_source(gradient);
    cr->paint();
    return toPixbuf(surface);
}

} // namespace tolvan
