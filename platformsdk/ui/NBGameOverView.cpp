/*
 * Builds the play-time notice as a fixed-size card centred in a cover that takes the input. The
 * theme is installed first, so that the style classes have rules to match. The widgets are
 * managed, so their containers own them, and the caller must place the returned cover in a
 * container.
 */
#include "platformsdk/ui/NBGameOverView.h"

#include "platformsdk/ui/InputCover.h"
#include "platformsdk/ui/NBTheme.h"

#include <gtkmm/box.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>

namespace tolvan {

Gtk::Widget* NBGameOverView::create()
{
    NBTheme::install();
    auto* cover = InputCover::create("nb-game-over");

    auto* card = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
    card->get_style_context()->add_class("nb-game-over-card");
    card->set_size_request(300, 300);
    card->set_halign(Gtk::ALIGN_CENTER);
    card->set_valign(Gtk::ALIGN_CENTER);

    auto* title = Gtk::manage(new Gtk::Label(kTitle));
    title->get_style_context()->add_class("nb-game-over-title");
    title->set_margin_top(15);
    auto* message = Gtk::manage(new Gtk::Label(kMessage));
    message->get_style_context()->add_class("nb-game-over-message");
    message->set_line_wrap(true);
    message->set_justify(Gtk::JUSTIFY_CENTER);
    message->set_max_width_chars(16);
    message->set_margin_top(60);
    message->set_margin_start(25);
    message->set_margin_end(25);
    card->pack_start(*title, false, false);
    card->pack_start(*message, false, false);
    cover->add(*card);
    // GTK 3 widgets start hidden, so the whole tree is shown before it is handed over.
    cover->show_all();
    return cover;
}

} // namespace tolvan
