#include "platformsdk/ui/InputCover.h"

#include <gtkmm/eventbox.h>

namespace tolvan {

Gtk::EventBox* InputCover::create(const char* styleClass)
{
    // An event box with its own window swallows every click and key.
    auto* cover = Gtk::manage(new Gtk::EventBox);
    cover->set_above_child(false);
    cover->add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::POINTER_MOTION_MASK |
                      Gdk::KEY_PRESS_MASK | Gdk::SCROLL_MASK | Gdk::TOUCH_MASK);
    cover->signal_button_press_event().connect([](GdkEventButton*) { return true; });
    cover->signal_button_release_event().connect([](GdkEventButton*) { return true; });
    cover->get_style_context()->add_class(styleClass);
    return cover;
}

} // namespace tolvan
