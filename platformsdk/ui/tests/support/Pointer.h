#pragma once
// Real pointer input for the screen tests: XTest events at window coordinates, delivered
// through the X server as a player's mouse would be. Xlib stays out of this header: its
// macros (None, Status, Bool) must not reach the test's other headers.

#include <functional>

struct _XDisplay;

namespace Gtk {
class Widget;
} // namespace Gtk

namespace tolvan::test {

class Pointer {
public:
    // Coordinates are relative to the toplevel window of `widget`.
    explicit Pointer(Gtk::Widget& widget);
    ~Pointer();
    Pointer(const Pointer&) = delete;
    Pointer& operator=(const Pointer&) = delete;

    void moveTo(int x, int y);
    // Each returns once the window has handled the event (after a while, when it never comes).
    void press();
    void release();
    void click(int x, int y);
    // A click at the point that the window reads only after `meanwhile` has run: the player
    // clicks as a screen goes, before the window has laid out or drawn anything since. Returns
    // once the window has handled the click (false when it never did).
    bool clickAsItRuns(int x, int y, const std::function<void()>& meanwhile);
    // A click at the middle of `target`, a widget in the same window, once the page holding it
    // has slid into place (false when it is not shown there); or at (atX, atY) of the target
    // when those are given.
    bool clickOn(Gtk::Widget& target, int atX = -1, int atY = -1);
    // Press at the start, move in steps, release at the end.
    void drag(int fromX, int fromY, int toX, int toY);
    // Turns the wheel at the point by `notches`: down (towards the end) when positive, up when
    // negative.
    void wheel(int x, int y, int notches);
    // Two clicks at the point, their presses `gapMs` apart, each held 30 ms, as a hand makes
    // them: the window handles the first click while the second is still to come. Returns once
    // the window has handled both (false when they never reached it).
    bool doubleClick(int x, int y, unsigned gapMs);
    // The same at the middle of `target` once it holds still (false when it is not shown or
    // the clicks never reached it).
    bool doubleClickOn(Gtk::Widget& target, unsigned gapMs);
    // Where the player would tap (atX, atY) of `target` (its middle for -1), in the window,
    // once it is shown and holds still.
    bool restingPoint(Gtk::Widget& target, int atX, int atY, int& x, int& y);

private:
    Gtk::Widget& widget_;
    // The hand's own connection for timed clicks, opened on the first: the server holds a
    // click's later events back for their delays, and on the window's own connection it would
    // hold back the window's drawing with them.
    _XDisplay* hand_ = nullptr;
};

} // namespace tolvan::test
