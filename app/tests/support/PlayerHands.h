#pragma once
// A test's own connection to the display the app shows on, to act as the player does:
// finding the app's windows, pressing keys, clicking and typing (XTest). Xlib stays out of
// this header: its macros (None, Status, Bool) must not reach the test's other headers.

#include <string>
#include <sys/types.h>
#include <vector>

struct _XDisplay;

namespace tolvan::test {

class PlayerHands {
public:
    // An X window id.
    using XWindow = unsigned long;
    struct Geometry {
        int x = 0, y = 0, width = 0, height = 0;
    };

    PlayerHands();
    ~PlayerHands();
    PlayerHands(const PlayerHands&) = delete;
    PlayerHands& operator=(const PlayerHands&) = delete;

    // The process's shown top-level windows that belong to another window (its alerts),
    // oldest first in stacking order.
    std::vector<XWindow> shownAlerts(pid_t pid);
    // The process's shown top-level window that belongs to no other; 0 when there is none.
    XWindow shownMainWindow(pid_t pid);
    // Where the window is on the screen.
    Geometry geometry(XWindow window);

    // What the player sees of a rectangle of the window (window coordinates), as 0xRRGGBB
    // pixels row by row, read from the X server; empty when it cannot be read.
    std::vector<unsigned> pixels(XWindow window, int x, int y, int width, int height);

    // Gives the window the keyboard and presses Escape, as a player dismissing an alert.
    void pressEscape(XWindow window);
    // Asks the window to close, as its title bar's close button does.
    void close(XWindow window);
    // A left click at the point, in the window's coordinates.
    void click(XWindow window, int x, int y);
    // Types the text (letters, digits and punctuation of a US keyboard) into what has the
    // keyboard.
    void type(const std::string& text);
    // Presses a key by its X name ("Tab", "Return", "ctrl+a" holds Control).
    void press(const std::string& key);
    // Puts a key down by its X name and keeps it down until letGo.
    void hold(const std::string& key);
    void letGo(const std::string& key);

    bool connected() const { return display_ != nullptr; }

private:
    // Other tests' apps may share the display: only the windows of this process count.
    std::vector<XWindow> shownTopLevels(pid_t pid);
    pid_t windowPid(XWindow window);
    void tap(unsigned keycode, bool shift);

    _XDisplay* display_;
};

} // namespace tolvan::test
