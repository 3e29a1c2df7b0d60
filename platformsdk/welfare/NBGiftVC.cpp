/*
 * Shows one category of gift packs at a time and lets the player claim a pack or copy its code.
 * Choosing a category, retrying and a successful claim all lead to loadData, whose reply goes
 * through showPacks to rebuild the rows. The rows, dataSource_ and holds_ share one index, so
 * showPacks replaces them together. The shown field tells a category still being asked for (-1)
 * from one already answered, which decides between waiting, an empty notice and keeping the old
 * rows.
 */
#include "platformsdk/welfare/NBGiftVC.h"

#include "platformsdk/core/EncodedRequestChannel.h"
#include "platformsdk/core/NBValue.h"
#include "platformsdk/core/PlainRequestChannel.h"
#include "platformsdk/ui/LoadStateView.h"
#include "platformsdk/ui/NBBundle.h"
#include "platformsdk/ui/NBCopyAction.h"
#include "platformsdk/ui/NBToast.h"
#include "platformsdk/ui/SegmentBar.h"
#include "platformsdk/welfare/NBCellLabel.h"
#include "platformsdk/welfare/NBWelfareRequests.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/grid.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

namespace tolvan {

namespace {

std::string field(const PlistValue& pack, const char* key)
{
    return NBValue::textValue(NBValue::get(pack, key));
}

bool isClaimed(const PlistValue& pack)
{
    return NBValue::boolValue(NBValue::get(pack, "status"));
}

} // namespace

struct NBGiftVC::Widgets {
    Gtk::ScrolledWindow scroller;
    Gtk::Box card{Gtk::ORIENTATION_VERTICAL, 10};
    std::unique_ptr<SegmentBar> bar;
    // A category's packs while they are asked for, and when the asking failed.
    LoadStateView state;
    Gtk::Box rows{Gtk::ORIENTATION_VERTICAL};
    // What a category the service has no packs for shows in their place.
    Gtk::Box empty{Gtk::ORIENTATION_VERTICAL, 5};
    Gtk::Image emptyPicture;
    Gtk::Label emptyText;
    // The category whose packs the rows show; -1 for none yet.
    int shown = -1;
};

// A button's position in the bar is its index in this table, so the order here sets both the order
// of the captions and the number that category() returns.
const std::vector<NBGiftVC::Category>& NBGiftVC::categories()
{
    static const std::vector<Category> table = {
        {"新手礼包", 0},
        {"VIP礼包", 1},
        {"活动礼包", 2},
    };
    return table;
}

NBGiftVC::NBGiftVC() : widgets_(std::make_unique<Widgets>())
{
    auto& w = *widgets_;
    std::vector<std::string> titles;
    for (const auto& category : categories()) {
        titles.push_back(category.title);
    }
    w.bar = std::make_unique<SegmentBar>(titles, SegmentBar::Style::Pill);
    w.bar->setOnSelect([this](int) { loadData(); });
    w.card.get_style_context()->add_class("nb-welfare-card");
    w.card.set_margin_start(16);
    w.card.set_margin_end(16);
    w.card.set_margin_top(12);
    w.card.set_margin_bottom(16);
    w.card.set_valign(Gtk::ALIGN_START);
    w.card.pack_start(w.bar->widget(), false, false);
    w.card.pack_start(w.state.widget(), false, false);
    w.card.pack_start(w.rows, false, false);
    w.emptyPicture.set(NBBundle::sdkImageNamed("nb_tab_noPic.png"));
    w.emptyPicture.set_size_request(120, 95);
    w.emptyText.set_use_markup(false);
    w.emptyText.set_text(kEmptyText);
    w.emptyText.get_style_context()->add_class("nb-welfare-text");
    w.empty.set_halign(Gtk::ALIGN_CENTER);
    w.empty.set_margin_top(30);
    w.empty.set_margin_bottom(30);
    w.empty.pack_start(w.emptyPicture, false, false);
    w.empty.pack_start(w.emptyText, false, false);
    w.empty.show_all();
    // The children are shown first, then the box is shut out of show_all; otherwise the scroller's
    // show_all below would reveal the empty notice before any answer.
    w.empty.set_no_show_all(true);
    w.empty.hide();
    w.card.pack_start(w.empty, false, false);
    w.state.widget().set_margin_top(30);
    w.state.setOnRetry([this] { loadData(); });
    w.scroller.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    w.scroller.add(w.card);
    w.scroller.get_style_context()->add_class("nb-welfare");
    w.scroller.show_all();
    setContent(w.scroller);
    // shown is still -1 and category numbers start at 0, so this first load takes the waiting
    // path.
    loadData();
}

NBGiftVC::~NBGiftVC()
{
    // The scroller is a member, not a managed widget, so it is taken out of the page's container
    // before widgets_ is destroyed.
    if (auto* parent = widgets_->scroller.get_parent()) {
        static_cast<Gtk::Container*>(parent)->remove(widgets_->scroller);
    }
}

LoadStateView::State NBGiftVC::listState() const
{
    return widgets_->state.state();
}

bool NBGiftVC::isEmptyShown() const
{
    return widgets_->empty.get_visible();
}

SegmentBar& NBGiftVC::categoryBar()
{
    return *widgets_->bar;
}

// Maps the selected button to the service's number through the table: index 2 gives category 2.
int NBGiftVC::category() const
{
    return categories()[size_t(widgets_->bar->selected())].number;
}

void NBGiftVC::doBtnClick(int index)
{
    widgets_->bar->tap(index);
}

void NBGiftVC::loadData()
{
    auto& w = *widgets_;
    // Another category's packs are not what the player asked for: they give way to the wait.
    // A reload of the packs shown (after a claim) leaves them while it runs.
    const int asked = category();
    if (asked != w.shown) {
        // Reset before showPacks, which then sees no rows but shown below 0 and keeps the empty
        // notice hidden.
        w.shown = -1;
        showPacks({});
        w.state.setState(LoadStateView::State::Waiting);
    }
    // The callbacks can outlive the page. life_ goes with it, so an expired pointer means that
    // `this` must not be touched, and that test comes before category(), which reads the widgets.
    // For example, a reply for category 1 that arrives after a switch to 2 is dropped, as 1 != 2.
    std::weak_ptr<int> life = life_;
    PlainRequestChannel::sharedTool().PostWithURLString(
        NBWelfareRequests::kGiftsPath, NBWelfareRequests::gifts(asked),
        [this, life, asked](const PlistValue& reply) {
            // An answer for a category no longer chosen is not shown.
            if (life.expired() || asked != category()) {
                return;
            }
            // Set before showPacks, which shows the empty notice only when shown is at least 0.
            widgets_->shown = asked;
            widgets_->state.setState(LoadStateView::State::Hidden);
            // The list comes bare; anything else holds no packs.
            showPacks(reply.array() ? *reply.array() : std::vector<PlistValue>());
        },
        [this, life, asked](const NBRequestError&) {
            if (!life.expired() && asked == category()) {
                NBToast::showMessage(NBWelfareRequests::kServerError);
                // A failed reload of the category on display keeps its rows; the failure view
                // appears only when there was nothing to keep.
                if (widgets_->shown != asked) {
                    widgets_->state.setState(LoadStateView::State::Failed);
                }
                // The rows stay, and their buttons are usable again.
                for (RequestHold& hold : holds_) {
                    hold.release();
                }
            }
        });
}

void NBGiftVC::showPacks(std::vector<PlistValue> packs)
{
    auto& w = *widgets_;
    dataSource_ = std::move(packs);
    // A hold of its own for each row (copies of one would share it).
    holds_ = std::vector<RequestHold>(dataSource_.size());
    // Three packs ask for 3 * 120 = 360; no packs give 0, so the rows take no height.
    tableViewH_ = kRowHeight * int(dataSource_.size());
    w.rows.set_size_request(-1, tableViewH_);
    // Only the service's answer is empty: not a category still asked for.
    w.empty.set_visible(dataSource_.empty() && w.shown >= 0);
    // get_children() returns a separate list, so removing rows during the loop does not disturb
    // it.
    for (auto* child : w.rows.get_children()) {
        w.rows.remove(*child);
    }
    for (size_t i = 0; i < dataSource_.size(); ++i) {
        const PlistValue& pack = dataSource_[i];
        bool claimed = isClaimed(pack);
        auto* row = Gtk::manage(new Gtk::Grid);
        row->set_size_request(-1, kRowHeight);
        row->set_column_spacing(12);
        row->set_row_spacing(6);
        row->set_valign(Gtk::ALIGN_CENTER);
        row->attach(*NBCellLabel::create("name", field(pack, "name"), "nb-gift-name", true), 0, 0);
        auto* show = NBCellLabel::create("show", claimed ? "礼包码：" + field(pack, "code") : field(pack, "excerpt"),
                                         "nb-gift-detail", true);
        // The text column takes the spare width, which pushes the button to the right edge, where
        // it spans all three text lines.
        show->set_hexpand(true);
        row->attach(*show, 0, 1);
        row->attach(*NBCellLabel::create("time",
                                         claimed ? field(pack, "card_context") : "有效期至：" + field(pack, "end_time"),
                                         "nb-gift-detail", true),
                    0, 2);
        auto* button = Gtk::manage(new Gtk::Button(claimed ? "复制" : "领取"));
        button->set_name("button");
        button->get_style_context()->add_class(claimed ? "nb-gift-copy" : "nb-gift-claim");
        button->set_valign(Gtk::ALIGN_CENTER);
        // The handler keeps the index, not the pack, because dataSource_ is replaced on each load;
        // the rows are rebuilt in the same call, so their indexes match the new data.
        button->signal_clicked().connect([this, i] { pressButton(i); });
        row->attach(*button, 1, 0, 1, 3);
        row->show_all();
        w.rows.pack_start(*row, false, false);
    }
}

void NBGiftVC::pressButton(size_t row)
{
    // Guards the lookups in both dataSource_ and holds_, which have the same length.
    if (row >= dataSource_.size()) {
        return;
    }
    const PlistValue& pack = dataSource_[row];
    if (isClaimed(pack)) {
        NBCopyAction::copy(field(pack, "code"), "复制成功", holds_[row]);
    } else if (holds_[row].take()) {
        claim(pack, holds_[row]);
    }
}

void NBGiftVC::claim(const PlistValue& pack, const RequestHold& hold)
{
    std::weak_ptr<int> life = life_;
    // The wrapped function is empty, so calling refused() does nothing but release the row's hold.
    auto refused = hold.releasing([] {});
    EncodedRequestChannel::sharedInstance().PostCouponURL(
        NBWelfareRequests::kGiftClaimPath, NBWelfareRequests::giftClaim(NBValue::get(pack, "id")),
        [this, life, refused](const PlistValue& reply) {
            // The message is shown in every case, even when the page has gone.
            NBToast::showMessage(NBValue::textValue(NBValue::get(reply, "b")));
            // A result of 0 in "a" frees the button for another try. Otherwise the hold stays, and
            // loadData asks for whichever category is selected by then; its answer replaces the
            // holds, and its failure releases them.
            if (NBValue::integerValue(NBValue::get(reply, "a")) == 0) {
                refused();
            } else if (!life.expired()) {
                // Claimed: the row is held until the list comes back with its code.
                loadData();
            }
        },
        hold.releasing([](const NBRequestError&) { NBToast::showMessage(NBWelfareRequests::kServerError); }));
}

} // namespace tolvan
