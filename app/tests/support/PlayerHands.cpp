/*
 * Plays the user from outside the program under test: it sends key and pointer events through the
 * XTest extension on its own X connection, and finds and reads windows through the same
 * connection. Key names become keysyms, then keycodes, and most strokes end in tap. XTest keys go
 * to whichever window has the keyboard, so pressEscape or click, which set the focus, come before
 * typing. The methods use display_ unchecked, so a display has to be open first.
 */
#include "app/tests/support/PlayerHands.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <thread>

namespace tolvan::test {

// The null name picks the display named by the DISPLAY variable; the result is null when it cannot
// be opened.
PlayerHands::PlayerHands() : display_(XOpenDisplay(nullptr)) {}

PlayerHands::~PlayerHands()
{
    if (display_)
        XCloseDisplay(display_);
}

std::vector<PlayerHands::XWindow> PlayerHands::shownAlerts(pid_t pid)
{
    std::vector<XWindow> alerts;
    for (XWindow window : shownTopLevels(pid)) {
        Window owner = 0;
        // An owner marks a dialog. A window whose hint is present but zero counts neither here nor
        // as a main window.
        if (XGetTransientForHint(display_, window, &owner) && owner)
            alerts.push_back(window);
    }
    return alerts;
}

PlayerHands::XWindow PlayerHands::shownMainWindow(pid_t pid)
{
    // XQueryTree lists windows from the bottom of the stack up, so with several unowned windows
    // the lowest is returned.
    for (XWindow window : shownTopLevels(pid)) {
        Window owner = 0;
        if (!XGetTransientForHint(display_, window, &owner))
            return window;
    }
    return 0;
}

PlayerHands::Geometry PlayerHands::geometry(XWindow window)
{
    Geometry where;
    XWindowAttributes attributes {};
    if (!XGetWindowAttributes(display_, window, &attributes))
        return where;
    Window child = 0;
    // The attributes give a position relative to the parent; translating the window's own corner
    // gives it on the root, where the pointer moves.
    XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &where.x, &where.y, &child);
    where.width = attributes.width;
    where.height = attributes.height;
    return where;
}

std::vector<unsigned> PlayerHands::pixels(XWindow window, int x, int y, int width, int height)
{
    std::vector<unsigned> seen;
    // The window has to be viewable and the rectangle has to lie within it and on the screen, or
    // the server answers with a BadMatch error.
    XImage* image = width > 0 && height > 0 ? XGetImage(display_, window, x, y, unsigned(width), unsigned(height),
                                                         AllPlanes, ZPixmap)
                                            : nullptr;
    if (!image)
        return seen;
    seen.reserve(size_t(width) * size_t(height));
    // Row by row from the top, one 0xRRGGBB value per pixel, so a pixel sits at row * width +
    // column.
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column) {
            const unsigned long pixel = XGetPixel(image, column, row);
            // Scaled through the visual's masks, so any true-colour depth reads the same.
            auto channel = [pixel](unsigned long mask) {
                // An empty mask has no set bit at which the loop below could stop.
                if (!mask)
                    return 0u;
                int shift = 0;
                while (!((mask >> shift) & 1))
                    ++shift;
                // With a red mask of 0xF800 the shift is 11 and the largest value 31, so a stored
                // 31 becomes 255 and a stored 16 becomes 131.
                return unsigned(((pixel & mask) >> shift) * 255 / (mask >> shift));
            };
            seen.push_back(channel(image->red_mask) << 16 | channel(image->green_mask) << 8 |
                           channel(image->blue_mask));
        }
    XDestroyImage(image);
    return seen;
}

void PlayerHands::pressEscape(XWindow window)
{
    // The focus is set before the key, which would otherwise go to the window that had the
    // keyboard until then. The window must be viewable to take it.
    XSetInputFocus(display_, window, RevertToParent, CurrentTime);
    XSync(display_, False);
    tap(XKeysymToKeycode(display_, XK_Escape), false);
}

void PlayerHands::close(XWindow window)
{
    // This is the message a window manager sends for its close button. It only asks: the program
    // receives it as an event and decides itself whether the window goes.
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, window, False, NoEventMask, &event);
    XSync(display_, False);
}

void PlayerHands::click(XWindow window, int x, int y)
{
    const Geometry where = geometry(window);
    // Without a window manager the keyboard follows no click: the window gets it here.
    XSetInputFocus(display_, window, RevertToParent, CurrentTime);
    // XTest moves the pointer in root coordinates: for a window at 100, 50, a click at 8, 8 lands
    // on 108, 58. The pause after it gives the program time to handle the motion before the press.
    XTestFakeMotionEvent(display_, -1, where.x + x, where.y + y, CurrentTime);
    XSync(display_, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    // Let go 50 ms later by the server's own clock: a loaded machine that keeps this process
    // waiting must not stretch the click into a long press, which no game hears as a click.
    XTestFakeButtonEvent(display_, 1, False, 50);
    XSync(display_, False);
}

void PlayerHands::tap(unsigned keycode, bool shift)
{
    // Shift goes down before the key and up after it, so that the server counts it as held when
    // the key arrives.
    const KeyCode shiftKey = XKeysymToKeycode(display_, XK_Shift_L);
    if (shift)
        XTestFakeKeyEvent(display_, shiftKey, True, CurrentTime);
    XTestFakeKeyEvent(display_, keycode, True, CurrentTime);
    XTestFakeKeyEvent(display_, keycode, False, CurrentTime);
    if (shift)
        XTestFakeKeyEvent(display_, shiftKey, False, CurrentTime);
    XSync(display_, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

void PlayerHands::type(const std::string& text)
{
    for (char c : text) {
        const char name[2] = {c, 0};
        KeySym symbol = XStringToKeysym(name);
        if (symbol == NoSymbol)
            continue;
        const KeyCode keycode = XKeysymToKeycode(display_, symbol);
        // The key's second level needs Shift (capitals, "@", "!").
        tap(keycode, XkbKeycodeToKeysym(display_, keycode, 0, 0) != symbol);
    }
}

void PlayerHands::press(const std::string& key)
{
    // rfind from position 0 can match only at the start: "ctrl+a" holds Control and taps "a",
    // while a plain "Tab" is tapped as it is.
    const bool control = key.rfind("ctrl+", 0) == 0;
    const std::string name = control ? key.substr(5) : key;
    const KeyCode controlKey = XKeysymToKeycode(display_, XK_Control_L);
    if (control)
        XTestFakeKeyEvent(display_, controlKey, True, CurrentTime);
    tap(XKeysymToKeycode(display_, XStringToKeysym(name.c_str())), false);
    if (control) {
        XTestFakeKeyEvent(display_, controlKey, False, CurrentTime);
        XSync(display_, False);
    }
}

std::vector<PlayerHands::XWindow> PlayerHands::shownTopLevels(pid_t pid)
{
    std::vector<XWindow> shown;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    // Only direct children of the root are looked at, which is where top-level windows are when no
    // window manager wraps them in frames.
    if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count))
        return shown;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes {};
        if (XGetWindowAttributes(display_, children[i], &attributes) && attributes.map_state == IsViewable
            && windowPid(children[i]) == pid)
            shown.push_back(children[i]);
    }
    if (children)
        XFree(children);
    return shown;
}

pid_t PlayerHands::windowPid(XWindow window)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    pid_t pid = -1;
    // The window's own program sets this property; without it the answer stays -1, which matches
    // no process.
    if (XGetWindowProperty(display_, window, XInternAtom(display_, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL,
                           &type, &format, &count, &left, &data) == 0
        && data && count == 1 && format == 32)
        pid = pid_t(*reinterpret_cast<unsigned long*>(data));
    if (data)
        XFree(data);
    return pid;
}

void PlayerHands::hold(const std::string& key)
{
    // The key stays down in the server until letGo is called with the same name, and the server
    // may repeat the press meanwhile.
    XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, XStringToKeysym(key.c_str())), True, CurrentTime);
    XSync(display_, False);
}

void PlayerHands::letGo(const std::string& key)
{
    XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, XStringToKeysym(key.c_str())), False, CurrentTime);
    XSync(display_, False);
}

} // namespace tolvan::test
