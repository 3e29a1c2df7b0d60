#include "platformsdk/ui/NBPasswordEye.h"

#include <gtkmm/entry.h>

namespace tolvan {

namespace {

void showEye(Gtk::Entry& field)
{
    field.set_icon_from_icon_name(field.get_visibility() ? NBPasswordEye::kConcealIcon : NBPasswordEye::kRevealIcon,
                                  Gtk::ENTRY_ICON_SECONDARY);
    field.set_icon_tooltip_text(field.get_visibility() ? "隐藏密码" : "显示密码", Gtk::ENTRY_ICON_SECONDARY);
}

} // namespace

void NBPasswordEye::attach(Gtk::Entry& field)
{
    field.set_visibility(false);
    showEye(field);
    field.signal_icon_press().connect([&field](Gtk::EntryIconPosition position, const GdkEventButton* event) {
        // A quick second click is a press of its own: the double-click event that follows it
        // must not turn the eye back.
        if (position == Gtk::ENTRY_ICON_SECONDARY && (!event || event->type == GDK_BUTTON_PRESS)) {
            toggle(field);
        }
    });
}

void NBPasswordEye::toggle(Gtk::Entry& field)
{
    field.set_visibility(!field.get_visibility());
    showEye(field);
}

} // namespace tolvan
