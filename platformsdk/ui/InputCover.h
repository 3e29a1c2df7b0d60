#pragma once
// A full-size cover that takes every click, so that what lies beneath cannot be used while it
// stands: the play-time notice, a page's progress card, a page's dimmed card cover.

namespace Gtk {
class EventBox;
} // namespace Gtk

namespace tolvan {

class InputCover {
public:
    // A new managed cover with the theme's style class.
    static Gtk::EventBox* create(const char* styleClass);
};

} // namespace tolvan
