#pragma once
// What the X server shows of a test window: its pixels read back as a player sees them (every
// layer, web views and GL included), for the screen tests under Xvfb.

#include <cstdint>
#include <functional>

namespace Gtk {
class Widget;
} // namespace Gtk

namespace tolvan::test {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    int brightness() const { return (r + g + b) / 3; }
};

class WindowPixels {
public:
    // Waits until the window has painted `widget` as it stands now: a frame begun after the
    // call has been drawn, however late a loaded machine draws it. False when none comes.
    static bool drawn(Gtk::Widget& widget);
    // The pixel at (x, y) of `widget`'s own allocation, read from its toplevel window.
    static Rgb at(Gtk::Widget& widget, int x, int y);
    // How many pixels of `widget`'s allocation are darker than `threshold` (0-255), and how
    // many are lighter than 255 - `threshold`, sampled every `step` pixels.
    struct Census {
        int dark = 0;
        int light = 0;
        int total = 0;
    };
    static Census census(Gtk::Widget& widget, int threshold = 60, int step = 2);
    // How many pixels of `widget`'s allocation (every one) answer `match`.
    static int count(Gtk::Widget& widget, const std::function<bool(Rgb)>& match);
    // The longest run of pixels darker than `threshold` along one row of what the window shows
    // of `widget`: its allocation, less what lies outside the window.
    static int longestDarkRun(Gtk::Widget& widget, int threshold = 60);
};

} // namespace tolvan::test
