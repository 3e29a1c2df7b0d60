#include "platformsdk/ui/InputCover.h"

#include <gtkmm/eventbox.h>
#include <gtkmm/window.h>

namespace tolvan {

namespace {

constexpr const char* kBackdropKey = "tolvan-backdrop";

// The widget that holds the window's input now (a modal cover's grab), or null.
GtkWidget* currentHolder(Gtk::Widget& any)
{
    GtkWidget* toplevel = gtk_widget_get_toplevel(any.gobj());
    if (!GTK_IS_WINDOW(toplevel))
        return nullptr;
    return gtk_window_group_get_current_grab(gtk_window_get_group(GTK_WINDOW(toplevel)));
}

} // namespace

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
    markBackdrop(*cover);
    return cover;
}

void InputCover::holdInput(Gtk::EventBox& cover)
{
    // The toolkit's own modal hold, as its popovers take: while the grab stands, a press or a
    // scroll outside the cover goes to the cover, which swallows it. Taken on map and let go on
    // unmap, so that a cover taken away with its page, or hidden with its screen, can never
    // leave the window deaf.
    cover.signal_map().connect([&cover] {
        gtk_grab_add(GTK_WIDGET(cover.gobj()));
        // A control beneath that had the keyboard would still take the keys: it has it no more.
        if (auto* window = dynamic_cast<Gtk::Window*>(cover.get_toplevel())) {
            Gtk::Widget* focus = window->get_focus();
            if (focus && focus != &cover && !focus->is_ancestor(cover))
                window->unset_focus();
        }
    });
    cover.signal_unmap().connect([&cover] { gtk_grab_remove(GTK_WIDGET(cover.gobj())); });
    // Tab goes round the cover's own controls: past its last, back to its first.
    cover.signal_focus().connect(
        [&cover](Gtk::DirectionType direction) {
            if (cover.get_child() && cover.get_child()->child_focus(direction))
                return true;
            if (direction != Gtk::DIR_TAB_FORWARD && direction != Gtk::DIR_TAB_BACKWARD)
                return true;
            if (auto* window = dynamic_cast<Gtk::Window*>(cover.get_toplevel()))
                window->unset_focus();
            if (cover.get_child())
                cover.get_child()->child_focus(direction);
            return true;
        },
        false);
}

void InputCover::markBackdrop(Gtk::Widget& widget)
{
    g_object_set_data(G_OBJECT(widget.gobj()), kBackdropKey, GINT_TO_POINTER(1));
}

bool InputCover::pressLandsOnBackdrop(Gtk::Widget* target)
{
    if (!target)
        return false;
    if (g_object_get_data(G_OBJECT(target->gobj()), kBackdropKey))
        return true;
    // Outside the cover that holds the input, a press reaches nothing.
    GtkWidget* holder = currentHolder(*target);
    return holder && target->gobj() != holder && !gtk_widget_is_ancestor(target->gobj(), holder);
}

} // namespace tolvan
