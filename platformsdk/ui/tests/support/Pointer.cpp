#include "platformsdk/ui/tests/support/Pointer.h"

#include "tools/testing/GtkTesting.h"

#include <gdkmm/window.h>
#include <gtkmm/container.h>
#include <gtkmm/revealer.h>
#include <gtkmm/stack.h>

#include <chrono>

// Xlib last: its macros must not reach the headers above.
#include <gdk/gdkx.h>
#include <X11/extensions/XTest.h>

namespace tolvan::test {

namespace {

Display* display()
{
    return gdk_x11_display_get_xdisplay(gdk_display_get_default());
}

// Lets the server and GTK handle what was sent.
void settle()
{
    XSync(display(), False);
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(60);
    pumpUntil([&] { return std::chrono::steady_clock::now() >= until; }, std::chrono::milliseconds(200));
}

// The button and wheel events the window has handled so far: GDK hands every event to the
// counter, which passes it on to GTK and counts it once GTK is done with it (a button's
// "clicked" has run by then).
struct Handled {
    int presses = 0;
    int releases = 0;
    int scrolls = 0;
};
Handled handled;

void handleAndCount(GdkEvent* event, gpointer)
{
    gtk_main_do_event(event);
    if (event->type == GDK_BUTTON_PRESS)
        ++handled.presses;
    else if (event->type == GDK_BUTTON_RELEASE)
        ++handled.releases;
    else if (event->type == GDK_SCROLL)
        ++handled.scrolls;
}

void countHandledEvents()
{
    static const bool installed = [] {
        gdk_event_handler_set(handleAndCount, nullptr, nullptr);
        return true;
    }();
    (void)installed;
}

// Pumps until the window has handled `count` more events of a kind than `before` holds: what
// was sent has reached the widgets however late a loaded machine is. False when they never
// come (the pointer over no window of ours).
bool handledMore(int Handled::*kind, int before, int count)
{
    XFlush(display());
    return pumpUntil([&] { return handled.*kind >= before + count; }, std::chrono::seconds(10));
}

// Whether a stack or a revealer holding the widget is still sliding it in or out: what the
// player would tap has not come to rest yet.
bool moving(Gtk::Widget& widget)
{
    for (Gtk::Widget* w = &widget; w; w = w->get_parent()) {
        if (auto* stack = dynamic_cast<Gtk::Stack*>(w); stack && stack->get_transition_running()) {
            return true;
        }
        if (auto* revealer = dynamic_cast<Gtk::Revealer*>(w);
            revealer && revealer->get_reveal_child() != revealer->get_child_revealed()) {
            return true;
        }
    }
    return false;
}

} // namespace

Pointer::Pointer(Gtk::Widget& widget) : widget_(widget)
{
    countHandledEvents();
}

Pointer::~Pointer()
{
    if (hand_) {
        XCloseDisplay(hand_);
    }
}

void Pointer::moveTo(int x, int y)
{
    int originX = 0;
    int originY = 0;
    widget_.get_toplevel()->get_window()->get_origin(originX, originY);
    XTestFakeMotionEvent(display(), -1, originX + x, originY + y, CurrentTime);
    settle();
}

void Pointer::press()
{
    const int before = handled.presses;
    XTestFakeButtonEvent(display(), 1, True, CurrentTime);
    handledMore(&Handled::presses, before, 1);
}

void Pointer::release()
{
    const int before = handled.releases;
    XTestFakeButtonEvent(display(), 1, False, CurrentTime);
    handledMore(&Handled::releases, before, 1);
}

void Pointer::click(int x, int y)
{
    moveTo(x, y);
    press();
    release();
}

bool Pointer::clickAsItRuns(int x, int y, const std::function<void()>& meanwhile)
{
    moveTo(x, y);
    const int before = handled.releases;
    XTestFakeButtonEvent(display(), 1, True, CurrentTime);
    XTestFakeButtonEvent(display(), 1, False, CurrentTime);
    // Both are on their way; the window reads them at its next turn of the loop, which
    // handles events before it lays out or draws anything.
    XSync(display(), False);
    meanwhile();
    return handledMore(&Handled::releases, before, 1);
}

bool Pointer::restingPoint(Gtk::Widget& target, int atX, int atY, int& x, int& y)
{
    Gtk::Widget* top = widget_.get_toplevel();
    // The point in the window, once the target is mapped and holds still: a loaded machine
    // can be a few frames late with a slide or a layout, and a player taps what stands still.
    auto centre = [&](int& cx, int& cy) {
        return target.get_mapped() && !moving(target) &&
               target.translate_coordinates(*top, atX < 0 ? target.get_allocated_width() / 2 : atX,
                                            atY < 0 ? target.get_allocated_height() / 2 : atY, cx, cy);
    };
    x = -1;
    y = -1;
    auto since = std::chrono::steady_clock::now();
    pumpUntil(
        [&] {
            int nowX = 0;
            int nowY = 0;
            const auto now = std::chrono::steady_clock::now();
            if (!centre(nowX, nowY) || nowX != x || nowY != y) {
                x = nowX;
                y = nowY;
                since = now;
                return false;
            }
            return now - since >= std::chrono::milliseconds(80);
        },
        std::chrono::seconds(10));
    return centre(x, y);
}

bool Pointer::clickOn(Gtk::Widget& target, int atX, int atY)
{
    int x = 0;
    int y = 0;
    if (!restingPoint(target, atX, atY, x, y)) {
        return false;
    }
    click(x, y);
    return true;
}

bool Pointer::doubleClickOn(Gtk::Widget& target, unsigned gapMs)
{
    int x = 0;
    int y = 0;
    return restingPoint(target, -1, -1, x, y) && doubleClick(x, y, gapMs);
}

bool Pointer::doubleClick(int x, int y, unsigned gapMs)
{
    moveTo(x, y);
    if (!hand_) {
        hand_ = XOpenDisplay(gdk_display_get_name(gdk_display_get_default()));
    }
    if (!hand_) {
        return false;
    }
    constexpr unsigned kHoldMs = 30;
    const int before = handled.releases;
    XTestFakeButtonEvent(hand_, 1, True, CurrentTime);
    XTestFakeButtonEvent(hand_, 1, False, kHoldMs);
    XTestFakeButtonEvent(hand_, 1, True, gapMs > kHoldMs ? gapMs - kHoldMs : 0);
    XTestFakeButtonEvent(hand_, 1, False, kHoldMs);
    XFlush(hand_);
    // The window handles every event while the server sends them, until both clicks are done.
    return handledMore(&Handled::releases, before, 2);
}

void Pointer::wheel(int x, int y, int notches)
{
    moveTo(x, y);
    // X reports each notch as a click of button 4 (up) or 5 (down).
    const unsigned button = notches > 0 ? 5 : 4;
    for (int i = 0; i < (notches > 0 ? notches : -notches); ++i) {
        const int before = handled.scrolls;
        XTestFakeButtonEvent(display(), button, True, CurrentTime);
        XTestFakeButtonEvent(display(), button, False, CurrentTime);
        handledMore(&Handled::scrolls, before, 1);
    }
}

void Pointer::drag(int fromX, int fromY, int toX, int toY)
{
    moveTo(fromX, fromY);
    press();
    constexpr int kSteps = 6;
    for (int i = 1; i <= kSteps; ++i) {
        moveTo(fromX + (toX - fromX) * i / kSteps, fromY + (toY - fromY) * i / kSteps);
    }
    release();
}

} // namespace tolvan::test
