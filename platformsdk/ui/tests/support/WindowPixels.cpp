#include "platformsdk/ui/tests/support/WindowPixels.h"

#include "tools/testing/GtkTesting.h"

#include <gdkmm/pixbuf.h>
#include <gdkmm/window.h>
#include <gtkmm/container.h>
#include <gtkmm/widget.h>

#include <algorithm>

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

bool WindowPixels::drawn(Gtk::Widget& widget)
{
    GdkFrameClock* clock = gtk_widget_get_frame_clock(widget.gobj());
    if (!clock) {
        return false;
    }
    int painted = 0;
    const gulong watch = g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](int* count) { ++*count; }),
                                                  &painted);
    widget.queue_draw();
    const bool done = pumpUntil([&] { return painted > 0; });
    g_signal_handler_disconnect(clock, watch);
    return done;
}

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

int WindowPixels::longestDarkRun(Gtk::Widget& widget, int threshold)
{
    Gtk::Widget* top = widget.get_toplevel();
    int left = 0;
    int topY = 0;
    if (!top || !widget.translate_coordinates(*top, 0, 0, left, topY)) {
        return 0;
    }
    // Only what the window shows: a grab past its edges reads no picture there.
    const int x0 = std::max(0, -left);
    const int y0 = std::max(0, -topY);
    const int x1 = std::min(widget.get_allocated_width(), top->get_allocated_width() - left);
    const int y1 = std::min(widget.get_allocated_height(), top->get_allocated_height() - topY);
    auto image = grab(widget, x0, y0, x1 - x0, y1 - y0);
    int longest = 0;
    for (int y = 0; image && y < image->get_height(); ++y) {
        int run = 0;
        for (int x = 0; x < image->get_width(); ++x) {
            run = pixel(image, x, y).brightness() < threshold ? run + 1 : 0;
            longest = std::max(longest, run);
        }
    }
    return longest;
}

} // namespace tolvan::test
