/*
 * Builds the payment result card once, in the constructor, and afterwards changes only its status
 * text and picture. The error and the pending flag together decide the picture, so each of their
 * setters stores its value and picks again, in either order. A button press runs doCancel or doGo,
 * which hand the stored error and status string to the owner's action; that string is separate
 * from the text shown in the card.
 */
#include "platformsdk/checkout/NBPayNoticeView.h"

#include "platformsdk/ui/NBBundle.h"
#include "platformsdk/ui/NBTheme.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/container.h>
#include <gtkmm/image.h>
#include <gdkmm/pixbuf.h>
#include <gtkmm/label.h>

namespace tolvan {

// Plain members rather than managed widgets, so the panel owns them. They are destroyed in reverse
// order: keep the buttons and labels declared after the boxes that hold them.
struct NBPayNoticeView::Widgets {
    Gtk::Box card{Gtk::ORIENTATION_VERTICAL, 14};
    Gtk::Label title{NBPayNoticeView::kTitle};
    // The status line with its picture: a tick when paid, a clock while waiting, a cross otherwise.
    Gtk::Box statusRow{Gtk::ORIENTATION_HORIZONTAL, 8};
    Gtk::Image statusImage;
    Gtk::Label status;
    Gtk::Box buttons{Gtk::ORIENTATION_HORIZONTAL, 12};
    Gtk::Button game{NBPayNoticeView::kGameButtonText};
    Gtk::Button box{NBPayNoticeView::kBoxButtonText};
};

NBPayNoticeView::NBPayNoticeView()
    : widgets_(std::make_unique<Widgets>())
{
    NBTheme::install();
    auto& w = *widgets_;
    // A card with corners of radius 5 that clip what lies inside.
    w.card.get_style_context()->add_class("nb-card");
    w.card.get_style_context()->add_class("nb-corner");
    w.card.set_size_request(280, -1);
    w.title.set_use_markup(false);
    w.title.get_style_context()->add_class("nb-game-over-title");
    w.status.set_use_markup(false);
    w.status.set_line_wrap(true);
    w.status.get_style_context()->add_class("nb-row-title");
    w.buttons.set_homogeneous(true);
    w.buttons.pack_start(w.game, true, true);
    w.buttons.pack_start(w.box, true, true);
    w.card.pack_start(w.title, false, false);
    w.statusRow.set_halign(Gtk::ALIGN_CENTER);
    w.statusRow.pack_start(w.statusImage, false, false);
    w.statusRow.pack_start(w.status, false, false);
    w.card.pack_start(w.statusRow, false, false);
    w.card.pack_start(w.buttons, false, false);
    w.game.signal_clicked().connect([this] { doCancel(); });
    w.box.signal_clicked().connect([this] { doGo(); });
    w.card.show_all();
    // Neither an error nor the pending flag is set yet, so the card starts with the tick.
    showStatusImage();
}

// The card is a member, so its container must let go of it before widgets_ is destroyed.
NBPayNoticeView::~NBPayNoticeView()
{
    if (Gtk::Container* parent = widgets_->card.get_parent())
        parent->remove(widgets_->card);
}

Gtk::Widget& NBPayNoticeView::widget() { return widgets_->card; }

void NBPayNoticeView::setPayError(const std::optional<NBPayError>& error)
{
    payError_ = error;
    showStatusImage();
}

void NBPayNoticeView::setPending(bool pending)
{
    pending_ = pending;
    showStatusImage();
}

void NBPayNoticeView::showStatusImage()
{
    // Pending wins over an error: with both set the clock shows, and a later setPending(false)
    // turns it into the cross.
    statusImage_ = pending_ ? kPendingImage : payError_ ? kFailureImage : kSuccessImage;
    if (auto picture = NBBundle::sdkImageNamed(statusImage_)) {
        widgets_->statusImage.set(picture->scale_simple(24, 24, Gdk::INTERP_BILINEAR));
    }
}

void NBPayNoticeView::setStatusText(const std::string& text) { widgets_->status.set_text(text); }

std::string NBPayNoticeView::statusText() const { return widgets_->status.get_text(); }

void NBPayNoticeView::doCancel()
{
    // Checked before the removal, so the card does not vanish with no action to follow.
    if (!goToGameBlock_)
        return;
    if (Gtk::Container* parent = widgets_->card.get_parent())
        parent->remove(widgets_->card);
    // A copy: the action may drop this panel.
    Block block = goToGameBlock_;
    block(payError_, payStatus_);
}

void NBPayNoticeView::doGo()
{
    if (!goToApplyBlock_)
        return;
    // The copy keeps the running function alive even if the action replaces goToApplyBlock_.
    Block block = goToApplyBlock_;
    block(payError_, payStatus_);
}

Gtk::Widget& NBPayNoticeView::gameButton() { return widgets_->game; }

Gtk::Widget& NBPayNoticeView::boxButton() { return widgets_->box; }

} // namespace tolvan
