/*
 * Lets the player pick one sub-account and claims one coupon, or all of them, for it. loadData()
 * fills dataSource_ and showTiles() rebuilds the tiles and their name labels from it in the same
 * order, so one index means the same account in all three. select() records that index, doGet()
 * sends the claim for it, and doClose() empties the panel and tells the owner. claim_ keeps a
 * second claim from starting while one is out, and the claim's callbacks check life_ before they
 * touch the panel.
 */
#include "platformsdk/welfare/NBSuCouponSubView.h"

#include "platformsdk/core/EncodedRequestChannel.h"
#include "platformsdk/core/NBValue.h"
#include "platformsdk/ui/NBTheme.h"
#include "platformsdk/ui/NBToast.h"
#include "platformsdk/welfare/NBWelfareRequests.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/label.h>

namespace tolvan {

namespace {

// Asking for one coupon goes to its own paths; none (or "0") means all of them.
bool isOneCoupon(const std::optional<std::string>& cid)
{
    // "15" gives 15 and takes the one-coupon paths, "0" gives 0 and takes the paths for all.
    // loadData() and doGet() both ask here, so the list and the claim agree on the kind.
    return NBValue::leadingInteger(cid.value_or("")) != 0;
}

} // namespace

struct NBSuCouponSubView::Widgets {
    Gtk::Box card{Gtk::ORIENTATION_VERTICAL, 12};
    Gtk::Label title{"选择领取的小号"};
    Gtk::FlowBox tiles;
    Gtk::Box buttons{Gtk::ORIENTATION_HORIZONTAL, 12};
    Gtk::Button get{"领取"};
    Gtk::Button close{"取消"};
    // Not owned: the labels belong to the tiles and are valid only until showTiles() next empties
    // them.
    std::vector<Gtk::Label*> names;
};

NBSuCouponSubView::NBSuCouponSubView(std::optional<std::string> cid)
    : widgets_(std::make_unique<Widgets>()), cid_(std::move(cid))
{
    NBTheme::install();
    auto& w = *widgets_;
    w.card.get_style_context()->add_class("nb-card");
    w.card.set_size_request(300, -1);
    w.title.get_style_context()->add_class("nb-welfare-card-title");
    w.card.pack_start(w.title, false, false);
    w.tiles.set_selection_mode(Gtk::SELECTION_NONE);
    w.tiles.set_column_spacing(20);
    w.tiles.set_row_spacing(10);
    w.tiles.set_homogeneous(true);
    // Tiles are added in the order of dataSource_, so the child's position is the account's index.
    // A child outside the box reports -1, which becomes a huge size_t that select() turns away.
    w.tiles.signal_child_activated().connect([this](Gtk::FlowBoxChild* child) { select(size_t(child->get_index())); });
    w.card.pack_start(w.tiles, true, true);
    w.buttons.set_halign(Gtk::ALIGN_CENTER);
    for (auto* button : {&w.get, &w.close}) {
        button->get_style_context()->add_class("nb-coupon-action");
        w.buttons.pack_start(*button, false, false);
    }
    w.get.signal_clicked().connect([this] { doGet(); });
    w.close.signal_clicked().connect([this] { doClose(); });
    w.card.pack_start(w.buttons, false, false);
    w.card.show_all();
}

NBSuCouponSubView::~NBSuCouponSubView()
{
    // The card is a member of Widgets, so it has to leave the owner's container before it is
    // destroyed.
    if (auto* parent = widgets_->card.get_parent()) {
        static_cast<Gtk::Container*>(parent)->remove(widgets_->card);
    }
}

Gtk::Widget& NBSuCouponSubView::widget()
{
    return widgets_->card;
}

void NBSuCouponSubView::loadData()
{
    NBWelfareRequests::send(
        NBWelfareRequests::Channel::Plain,
        isOneCoupon(cid_) ? NBWelfareRequests::kCouponRecordPath : NBWelfareRequests::kCouponAllRecordPath,
        NBWelfareRequests::subAccounts(cid_), life_, [this](const PlistValue& c) {
            // A reply that is no array counts as an empty list. The choice is dropped with the old
            // rows, because its index could now name another account.
            dataSource_ = c.array() ? *c.array() : std::vector<PlistValue>();
            selected_.reset();
            showTiles();
        });
}

void NBSuCouponSubView::showTiles()
{
    auto& w = *widgets_;
    // The children are the wrappers the flow box put around each tile; removing them takes the
    // managed labels along, which is why names is cleared right after.
    for (auto* child : w.tiles.get_children()) {
        w.tiles.remove(*child);
    }
    w.names.clear();
    for (size_t i = 0; i < dataSource_.size(); ++i) {
        const PlistValue& account = dataSource_[i];
        auto* tile = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2));
        tile->set_size_request(125, 50);
        auto* name = Gtk::manage(new Gtk::Label);
        name->set_name("nickname");
        name->set_use_markup(false);
        name->set_text(NBValue::textValue(NBValue::get(account, "nickname")));
        // An empty selected_ equals no index, so without a choice each name gets the plain class.
        name->get_style_context()->add_class(selected_ == i ? "nb-sub-name-selected" : "nb-sub-name");
        tile->pack_start(*name, true, true);
        std::string status = NBValue::textValue(NBValue::get(account, "status"));
        auto* statusLabel = Gtk::manage(new Gtk::Label);
        statusLabel->set_name("status");
        statusLabel->set_use_markup(false);
        statusLabel->set_text(status);
        statusLabel->get_style_context()->add_class(status == kUnclaimed ? "nb-sub-status-open" : "nb-sub-status-done");
        tile->pack_start(*statusLabel, false, false);
        w.names.push_back(name);
        w.tiles.add(*tile);
    }
    w.tiles.show_all();
}

void NBSuCouponSubView::select(size_t index)
{
    if (index >= dataSource_.size()) {
        return;
    }
    selected_ = index;
    auto& names = widgets_->names;
    for (size_t i = 0; i < names.size(); ++i) {
        auto context = names[i]->get_style_context();
        // Each label loses one class and gains the other, so exactly one name is marked. With
        // index 2 of four, labels 0, 1 and 3 return to the plain class whatever they had before.
        context->remove_class(i == index ? "nb-sub-name" : "nb-sub-name-selected");
        context->add_class(i == index ? "nb-sub-name-selected" : "nb-sub-name");
    }
}

// The choice is checked before the hold is taken; otherwise a tap with nothing chosen would keep
// the hold with no reply to let it go.
void NBSuCouponSubView::doGet()
{
    if (claim_.isHeld()) {
        return;
    }
    if (!selected_) {
        NBToast::showMessage("请选择要领取的小号");
        return;
    }
    (void)claim_.take();
    std::weak_ptr<int> life = life_;
    PlistValue account = NBValue::get(dataSource_[*selected_], "id");
    // Claimed, the panel closes; refused or not sent, it stays for another try.
    auto refused = claim_.releasing([] {});
    EncodedRequestChannel::sharedInstance().PostCouponURL(
        isOneCoupon(cid_) ? NBWelfareRequests::kCouponClaimPath : NBWelfareRequests::kCouponClaimAllPath,
        NBWelfareRequests::subAccountClaim(cid_, account),
        [this, life, refused](const PlistValue& reply) {
            // The result is the player's to see even when the panel has gone.
            NBToast::showMessage(NBValue::textValue(NBValue::get(reply, "b")));
            // An "a" of 1 closes the panel, and doClose() lets go of the hold. Another value, such
            // as 0, only releases it, so the tiles and the choice stay.
            if (NBValue::integerValue(NBValue::get(reply, "a")) != 1) {
                refused();
            } else if (!life.expired()) {
                doClose();
            }
        },
        claim_.releasing([life](const NBRequestError&) {
            if (!life.expired()) {
                NBToast::showMessage(NBWelfareRequests::kServerError);
            }
        }));
}

// The state is cleared before the owner hears of it, and the handler runs last: no member may be
// touched after it.
void NBSuCouponSubView::doClose()
{
    // Shown again, it is a fresh panel.
    claim_.release();
    selected_.reset();
    dataSource_.clear();
    showTiles();
    // The owner may drop the panel from here: the handler runs from a copy.
    if (auto onClose = onClose_) {
        onClose();
    }
}

} // namespace tolvan
