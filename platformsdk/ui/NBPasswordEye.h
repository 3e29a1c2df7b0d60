#pragma once
// The eye button of a password field: a click on the field's end icon shows the password in
// clear, the next one masks it again; the icon shows which way the next click goes.

namespace Gtk {
class Entry;
} // namespace Gtk

namespace tolvan {

class NBPasswordEye {
public:
    static constexpr const char* kRevealIcon = "view-reveal-symbolic";
    static constexpr const char* kConcealIcon = "view-conceal-symbolic";

    // Masks the field and puts the eye at its end.
    static void attach(Gtk::Entry& field);
    // What a click on the eye does.
    static void toggle(Gtk::Entry& field);
};

} // namespace tolvan
