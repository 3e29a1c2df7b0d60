/*
 * Turns a record's field into text and turns text into a packed label, so that row builders do not
 * repeat the same widget setup.
 */
#include "platformsdk/usercentre/NBSuRowText.h"

#include "platformsdk/core/NBValue.h"

#include <gtkmm/box.h>
#include <gtkmm/label.h>

namespace tolvan {

std::string NBSuRowText::field(const PlistValue& record, const char* key)
{
    return NBValue::textValue(NBValue::get(record, key));
}

// The box takes over the managed label; the returned pointer is for further styling and is valid
// only while the label exists.
Gtk::Label* NBSuRowText::add(Gtk::Box& box, const std::string& text, const char* name, const char* styleClass)
{
    auto* label = Gtk::manage(new Gtk::Label);
    label->set_use_markup(false);
    // Shown literally: a service text of "<b>5</b>" appears with its tags, and an ampersand needs
    // no escaping.
    label->set_text(text);
    label->set_name(name);
    label->set_halign(Gtk::ALIGN_START);
    if (styleClass) {
        label->get_style_context()->add_class(styleClass);
    }
    box.pack_start(*label, false, false);
    return label;
}

} // namespace tolvan
