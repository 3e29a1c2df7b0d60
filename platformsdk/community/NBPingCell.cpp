/*
 * Builds one comment row from a builder layout and ties a heap-allocated controller to it, so that
 * widget and controller end together. create() looks up the widgets, connects the presses and
 * passes the record to setModel(), which fills the row from it. A like runs from doGoodBtnClick()
 * through the service to a reply handler that changes the record and this row's labels together.
 * The labels are a copy of a record that others may share, so a change made to it elsewhere does
 * not show here by itself.
 */
#include "platformsdk/community/NBPingCell.h"

#include "platformsdk/community/CommunityBundle.h"
#include "platformsdk/community/NBCommentRequests.h"
#include "platformsdk/ui/NBSuWebPage.h"
#include "platformsdk/core/NBEndpointTable.h"
#include "platformsdk/ui/NBBundle.h"
#include "platformsdk/ui/NBWebImage.h"

#include <gdkmm/pixbuf.h>
#include <gtkmm/box.h>
#include <gtkmm/builder.h>
#include <gtkmm/button.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/fixed.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

namespace tolvan {

namespace {

constexpr const char* kCellKey = "nb-ping-cell";

// Null when the id is missing or names a widget of another type. The pointer owns nothing: the
// builder, and later the parent widget, keeps the object alive.
template <typename T>
T* object(const Glib::RefPtr<Gtk::Builder>& builder, const char* id)
{
    return dynamic_cast<T*>(builder->get_object(id).get());
}

} // namespace

// `self_` is a shared slot holding `this`. It dies with the cell, so a weak pointer to it tells a
// late reply whether the cell still exists.
NBPingCell::NBPingCell(Kind kind, std::function<NavController*()> navigation)
    : kind_(kind)
    , navigation_(std::move(navigation))
    , self_(std::make_shared<NBPingCell*>(this))
{
}

NBPingCell::~NBPingCell() = default;

Gtk::Widget* NBPingCell::create(Kind kind, std::shared_ptr<NBPingModel> model,
                                std::function<NavController*()> navigation)
{
    CommunityBundle::install();
    auto builder = NBBundle::layout("NBPingCell");
    Gtk::Widget* root = builder ? object<Gtk::Widget>(builder, "row") : nullptr;
    // Leaves before the cell is allocated, since nothing would own it without a row to hang it on.
    if (!root) {
        return nullptr;
    }
    auto* cell = new NBPingCell(kind, std::move(navigation));
    cell->iconView_ = object<Gtk::Image>(builder, "iconView");
    cell->nameL_ = object<Gtk::Label>(builder, "nameL");
    cell->timeL_ = object<Gtk::Label>(builder, "timeL");
    cell->showL_ = object<Gtk::Label>(builder, "showL");
    cell->goodLine_ = object<Gtk::Widget>(builder, "goodLine");
    cell->goodBtn_ = object<Gtk::Button>(builder, "goodBtn");
    cell->goodIcon_ = object<Gtk::Image>(builder, "goodIcon");
    cell->numberL_ = object<Gtk::Label>(builder, "numberL");
    cell->goldView_ = object<Gtk::Widget>(builder, "goldView");
    cell->goldPicView_ = object<Gtk::Image>(builder, "goldPicView");
    cell->goldL_ = object<Gtk::Label>(builder, "goldL");
    cell->grid_ = object<Gtk::Widget>(builder, "grid");
    cell->badges_ = object<Gtk::Fixed>(builder, "badges");
    cell->vipPic_ = object<Gtk::Image>(builder, "vipPic");
    cell->payBox_ = object<Gtk::EventBox>(builder, "payBox");
    cell->payPic_ = object<Gtk::Image>(builder, "payPic");

    // Visibility of these follows the record, whatever shows the row later.
    for (Gtk::Widget* widget : {cell->goodLine_, cell->goldView_, static_cast<Gtk::Widget*>(cell->vipPic_),
                                static_cast<Gtk::Widget*>(cell->payBox_)}) {
        // The holder's show_all() below, and that of a page around it, pass over widgets marked
        // this way, so a hidden part stays hidden.
        widget->set_no_show_all(true);
    }
    bool liked = kind != Kind::Reply;
    cell->goodLine_->set_visible(liked);
    if (liked) {
        cell->goodLine_->show_all();
    }
    cell->goodBtn_->signal_clicked().connect([cell] { cell->doGoodBtnClick(); });
    cell->payBox_->add_events(Gdk::BUTTON_PRESS_MASK);
    // Returning true ends the press here, so it does not travel on to the widgets around the
    // badge.
    cell->payBox_->signal_button_press_event().connect([cell](GdkEventButton*) {
        cell->goToWebVc();
        return true;
    });

    // The builder's reference goes with the builder: a holder takes the row over first, and
    // the cell lives as long as the holder.
    auto* holder = Gtk::manage(new Gtk::Box);
    holder->pack_start(*root, true, true);
    // GObject runs the deleter when the holder is finalized. Nothing else may delete the cell.
    g_object_set_data_full(G_OBJECT(holder->gobj()), kCellKey, cell,
                           [](gpointer data) { delete static_cast<NBPingCell*>(data); });
    cell->setModel(std::move(model));
    holder->show_all();
    return holder;
}

NBPingCell* NBPingCell::of(Gtk::Widget& widget)
{
    return static_cast<NBPingCell*>(g_object_get_data(G_OBJECT(widget.gobj()), kCellKey));
}

void NBPingCell::setGoodImage(int64_t isgood)
{
    // An `isgood` of 1 gives "nb_tab_ping_good1.png".
    goodImage_ = "nb_tab_ping_good" + std::to_string(isgood) + ".png";
    goodIcon_->set(NBBundle::sdkImageNamed(goodImage_));
}

void NBPingCell::setModel(std::shared_ptr<NBPingModel> model)
{
    // A null record becomes an empty one, so the code below and the like handler can read `model_`
    // without a check.
    model_ = model ? std::move(model) : std::make_shared<NBPingModel>();
    good_.release();
    const NBPingModel& m = *model_;
    NBWebImage::setGameIcon(*iconView_, m.avatar, "nb_noPic.png");
    nameL_->set_text(m.full_name);
    timeL_->set_text(m.createtime);
    showL_->set_text(m.content);
    numberL_->set_text(std::to_string(m.good));
    setGoodImage(m.isgood);
    goodBtn_->set_sensitive(m.isgood == 0);

    bool gold = kind_ != Kind::Reply && m.level >= 1;
    goldView_->set_visible(gold);
    if (gold) {
        // Level 2 asks for "nb_tab_ping_gold2.png". If level 5 has no picture, it falls back to
        // the one ending in 3.
        goldImage_ = "nb_tab_ping_gold" + std::to_string(m.level) + ".png";
        // Ribbons are drawn for the first levels; a higher level wears the highest one rather
        // than an empty mark.
        if (!NBBundle::sdkImageNamed(goldImage_)) {
            goldImage_ = kHighestGoldImage;
        }
        goldPicView_->set(NBBundle::sdkImageNamed(goldImage_));
        goldL_->set_text("奖励" + std::to_string(m.goldcoin) + "金币");
        auto style = goldL_->get_style_context();
        // Both classes go first because a cell can be filled again: going from level 1 to level 2
        // would otherwise leave the two side by side, and isGoldFirstLevel() would still say true.
        style->remove_class("nb-ping-gold-first");
        style->remove_class("nb-ping-gold-higher");
        style->add_class(m.level == 1 ? "nb-ping-gold-first" : "nb-ping-gold-higher");
        goldView_->show_all();
    }
    // The ribbon lies over the card's corner: the row's contents keep clear of its width, so
    // that it covers neither the like count nor the end of the text.
    auto ribbon = gold ? goldPicView_->get_pixbuf() : Glib::RefPtr<Gdk::Pixbuf>();
    // A ribbon 40 px wide gives a margin of 40. Without one the margin returns to 0, which clears
    // what an earlier record left.
    grid_->set_margin_end(ribbon ? ribbon->get_width() : 0);

    vipPic_->set_visible(!m.vippic.empty());
    if (!m.vippic.empty()) {
        NBWebImage::setGameIcon(*vipPic_, m.vippic, "");
    }
    payBox_->set_visible(m.hasPayBadge());
    if (m.hasPayBadge()) {
        NBWebImage::setGameIcon(*payPic_, m.payPicUrl(), "");
        // The pay badge stands at 60, to the right of the title picture, or at 5 when that is
        // hidden. The visibility of `vipPic_` must therefore be settled before this.
        payPicLeft_ = vipPic_->get_visible() ? 60 : 5;
        badges_->move(*payBox_, payPicLeft_, 0);
        payBox_->show_all();
    }
}

void NBPingCell::doGoodBtnClick()
{
    // take() stands last so that the hold is taken only when a request really follows.
    if (!model_ || kind_ == Kind::Reply || !good_.take()) {
        return;
    }
    std::weak_ptr<NBPingCell*> weak = self_;
    // Taken, the button is disabled; refused or failed, it stays to be pressed again.
    auto refused = good_.releasing([] {});
    NBCommentRequests::good(model_->idText(), [weak, refused](bool taken) {
        if (!taken) {
            refused();
            return;
        }
        // The reply may come after the row is gone; then neither the record nor any label is
        // touched.
        auto self = weak.lock();
        if (!self) {
            return;
        }
        NBPingCell& cell = **self;
        cell.goodBtn_->set_sensitive(false);
        // Record and label move in step: a count of 7 becomes 8 in both, with no new read from the
        // service.
        cell.model_->isgood = 1;
        cell.model_->good += 1;
        cell.numberL_->set_text(std::to_string(cell.model_->good));
        cell.setGoodImage(1);
    });
}

void NBPingCell::goToWebVc()
{
    // Without a navigation function a null controller is passed on. The page path is appended to
    // the base address as it is, with no separator added.
    NBSuWebPage::push(navigation_ ? navigation_() : nullptr, kTitlesName, NBEndpointTable::baseUrl() + kTitlesPage);
}

bool NBPingCell::isGoodEnabled() const
{
    return goodBtn_->get_sensitive();
}

std::string NBPingCell::numberText() const
{
    return numberL_->get_text();
}

std::string NBPingCell::contentText() const
{
    return showL_->get_text();
}

bool NBPingCell::isGoldShown() const
{
    return goldView_->get_visible();
}

std::string NBPingCell::goldText() const
{
    return goldL_->get_text();
}

// Meaningful only while isGoldShown() is true: for a record without a ribbon, setModel() leaves
// the label's text and classes as they were.
bool NBPingCell::isGoldFirstLevel() const
{
    return goldL_->get_style_context()->has_class("nb-ping-gold-first");
}

bool NBPingCell::isVipShown() const
{
    return vipPic_->get_visible();
}

bool NBPingCell::isPayShown() const
{
    return payBox_->get_visible();
}

} // namespace tolvan
