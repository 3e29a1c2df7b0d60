#include "platformsdk/ui/tests/support/WindowPixels.h"

#include <gdkmm/pixbuf.h>
#include <gdkmm/window.h>
#include <gtkmm/container.h>
#include <gtkmm/widget.h>

namespace tolvan::test {

namespace {

// The widget's allocation in its toplevel's coordinates, read from the server.
Glib::RefPtr<Gdk::Pixbuf> grab(Gtk::Widget& widget, int x, int y, int width, int height)
{
    Gtk::Widget* top = widget.get_toplevel();
    int topX = 0;
    int topY = 0;
    if (!top || !top->get_window() || !widget.translate_coordinates(*top, x, y, topX, topY) || width <= 0 ||
        height <= 0) {
        return {};
    }
    return Gdk::Pixbuf::create(top->get_window(), topX, topY, width, height);
}

Rgb pixel(const Glib::RefPtr<Gdk::Pixbuf>& image, int x, int y)
{
    const guint8* p = image->get_pixels() + y * image->get_rowstride() + x * image->get_n_channels();
    return {p[0], p[1], p[2]};
}

} // namespace

Rgb WindowPixels::at(Gtk::Widget& widget, int x, int y)
{
    auto image = grab(widget, x, y, 1, 1);
    return image ? pixel(image, 0, 0) : Rgb{};
}

WindowPixels::Census WindowPixels::census(Gtk::Widget& widget, int threshold, int step)
{
    Census result;
    auto image = grab(widget, 0, 0, widget.get_allocated_width(), widget.get_allocated_height());
    if (!image) {
        return result;
    }
    for (int y = 0; y < image->get_height(); y += step) {
        for (int x = 0; x < image->get_width(); x += step) {
            int level = pixel(image, x, y).brightness();
            result.dark += level < threshold;
            result.light += level > 255 - threshold;
            ++result.total;
        }
    }
    return result;
}

int WindowPixels::count(Gtk::Widget& widget, const std::function<bool(Rgb)>& match)
{
    auto image = grab(widget, 0, 0, widget.get_allocated_width(), widget.get_allocated_height());
    int found = 0;
    for (int y = 0; image && y < image->get_height(); ++y) {
        for (int x = 0; x < image->get_width(); ++x) {
            found += match(pixel(image, x, y));
        }
    }
    return found;
}

} // namespace tolvan::test
