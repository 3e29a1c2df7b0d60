#pragma once
// Real pointer input for the screen tests: XTest events at window coordinates, delivered
// through the X server as a player's mouse would be.

namespace Gtk {
class Widget;
} // namespace Gtk

namespace tolvan::test {

class Pointer {
public:
    // Coordinates are relative to the toplevel window of `widget`.
    explicit Pointer(Gtk::Widget& widget);

    void moveTo(int x, int y);
    void press();
    void release();
    void click(int x, int y);
    // A click at the middle of `target`, a widget in the same window, once the page holding it
    // has slid into place (false when it is not shown there).
    bool clickOn(Gtk::Widget& target);
    // Press at the start, move in steps, release at the end.
    void drag(int fromX, int fromY, int toX, int toY);

private:
    Gtk::Widget& widget_;
};

} // namespace tolvan::test
