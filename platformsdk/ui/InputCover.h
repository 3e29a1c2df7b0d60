#pragma once
// A full-size cover that takes every click, so that what lies beneath cannot be used while it
// stands: the play-time notice, a page's progress card, a page's dimmed card cover.
// A cover that holds the input is modal over its whole screen, not only over what it covers:
// while it is shown, a press anywhere else on the screen (a tab bar or a navigation bar beside
// the page it covers) reaches nothing, and the keyboard stays among its own controls.
// A cover is a backdrop: a press on it is no part of a gesture that closes a screen.

namespace Gtk {
class EventBox;
class Widget;
} // namespace Gtk

namespace tolvan {

class InputCover {
public:
    // A new managed cover with the theme's style class.
    static Gtk::EventBox* create(const char* styleClass);
    // Makes the cover hold its screen's input while it is shown: the rest of the screen goes
    // insensitive as the cover comes into view and comes back as it leaves it, whichever way.
    static void holdInput(Gtk::EventBox& cover);

    // Marks a widget that swallows presses as a backdrop (the login window's dimmed ground).
    static void markBackdrop(Gtk::Widget& widget);
    // Whether a press delivered to `target` landed on nothing the player can use: a backdrop,
    // or a widget that takes no input now (beside a cover that holds it).
    static bool pressLandsOnBackdrop(Gtk::Widget* target);
};

} // namespace tolvan
