#pragma once
// Finding what a player sees in a test window: shown widgets below a root, by a test or by the
// text on a button's face, to aim the pointer at.

#include <functional>
#include <string>

namespace Gtk {
class Widget;
} // namespace Gtk

namespace tolvan::test {

// The first mapped widget below `root` (itself included) that answers `match`, in drawing order.
Gtk::Widget* findShown(Gtk::Widget& root, const std::function<bool(Gtk::Widget&)>& match);
// A mapped button whose face holds a label with the text, or whose tooltip is the text.
Gtk::Widget* shownButton(Gtk::Widget& root, const std::string& text);
// A mapped widget with that style class.
Gtk::Widget* shownWithClass(Gtk::Widget& root, const std::string& styleClass);

} // namespace tolvan::test
