#include "platformsdk/ui/tests/support/ShownWidgets.h"

#include <gtkmm/button.h>
#include <gtkmm/container.h>
#include <gtkmm/label.h>

namespace tolvan::test {

Gtk::Widget* findShown(Gtk::Widget& root, const std::function<bool(Gtk::Widget&)>& match)
{
    if (!root.get_mapped()) {
        return nullptr;
    }
    if (match(root)) {
        return &root;
    }
    if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
        for (auto* child : container->get_children()) {
            if (Gtk::Widget* found = findShown(*child, match)) {
                return found;
            }
        }
    }
    return nullptr;
}

Gtk::Widget* shownButton(Gtk::Widget& root, const std::string& text)
{
    return findShown(root, [&](Gtk::Widget& widget) {
        if (!dynamic_cast<Gtk::Button*>(&widget)) {
            return false;
        }
        if (widget.get_tooltip_text() == text) {
            return true;
        }
        return findShown(widget, [&](Gtk::Widget& inner) {
                   auto* label = dynamic_cast<Gtk::Label*>(&inner);
                   return label && label->get_text() == text;
               }) != nullptr;
    });
}

Gtk::Widget* shownWithClass(Gtk::Widget& root, const std::string& styleClass)
{
    return findShown(root, [&](Gtk::Widget& widget) { return widget.get_style_context()->has_class(styleClass); });
}

} // namespace tolvan::test
