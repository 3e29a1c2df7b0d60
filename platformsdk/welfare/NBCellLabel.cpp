/*
 * Builds the plain-text label that rows are assembled from; it is managed, so the container it is
 * packed into owns it.
 */
#include "platformsdk/welfare/NBCellLabel.h"

#include <gtkmm/label.h>

namespace tolvan {

Gtk::Label* NBCellLabel::create(const char* name, const std::string& text, const char* cssClass, bool wrap)
{
    auto* label = Gtk::manage(new Gtk::Label);
    label->set_name(name);
    label->set_use_markup(false);
    label->set_text(text);
    label->set_xalign(0);
    if (wrap) {
        label->set_line_wrap(true);
        // Breaks between words where possible, and inside a word too long for the line.
        label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    }
    label->get_style_context()->add_class(cssClass);
    return label;
}

} // namespace tolvan
