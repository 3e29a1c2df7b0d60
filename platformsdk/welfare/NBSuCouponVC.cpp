/*
 * Lists the coupons that can be claimed and claims them one by one or all together. The loader
 * fetches the list once; a tap on a row leads to claim() and the button to getAllCoupons(), and
 * both send through sendClaim(). They share claims_, so a single claim and a claim of all can't
 * overlap. Success edits the loaded rows instead of fetching them again: one coupon is marked
 * "is_get", which buildCell() turns into an empty row, while a claim of all empties the list.
 */
#include "platformsdk/welfare/NBSuCouponVC.h"

#include "base/RuntimeLog.h"
#include "platformsdk/core/NBValue.h"
#include "platformsdk/core/PlainRequestChannel.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/ui/ListDescriptor.h"
#include "platformsdk/ui/NBToast.h"
#include "platformsdk/ui/NBUrlOpener.h"
#include "platformsdk/ui/NavController.h"
#include "platformsdk/ui/PagedListPage.h"
#include "platformsdk/welfare/NBCellLabel.h"
#include "platformsdk/welfare/NBCouponCell.h"
#include "platformsdk/welfare/NBSuCouponModel.h"
#include "platformsdk/welfare/NBSuMyCouponVC.h"
#include "platformsdk/welfare/NBWelfareRequests.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

namespace tolvan {

namespace {

// A claim: "领取成功" and `done` when it went through. Any answer lets go of `hold`: a claimed
// coupon folds away, a refused one stays to be claimed.
void sendClaim(const char* path, const NBParameters& parameters, std::weak_ptr<int> life, const RequestHold& hold,
               std::function<void()> done)
{
    // The caller must have taken `hold` already. Both the success and the failure handler are
    // wrapped to release it, so the next tap can claim again whichever of them runs.
    NBWelfareRequests::send(NBWelfareRequests::Channel::Encoded, path, parameters, std::move(life),
                            hold.releasing([done](const PlistValue&) {
                                NBToast::showMessage("领取成功");
                                done();
                            }),
                            hold.releasing([] {}));
}

} // namespace

struct NBSuCouponVC::Widgets {
    Gtk::Box column{Gtk::ORIENTATION_VERTICAL};
    Gtk::Box actions{Gtk::ORIENTATION_HORIZONTAL, 12};
    Gtk::Button all{"一键领取"};
    Gtk::Button box{"去盒子领取更多"};
};

NBSuCouponVC::NBSuCouponVC() : widgets_(std::make_unique<Widgets>())
{
    setTitle("抵扣券领取");
    auto* mine = Gtk::manage(new Gtk::Button("我的抵扣券"));
    mine->set_size_request(80, 25);
    mine->get_style_context()->add_class("nb-nav-item");
    mine->signal_clicked().connect([this] { goToMyCouponVC(); });
    setRightItem(mine);

    auto& w = *widgets_;
    // One page, no "pagecode": the list is asked for as a whole.
    PagedList::Loader loader = [](int, PagedList::ReplyCallback answer) {
        // Nothing of the page is captured here, so a late reply needs no life check; it only
        // reaches the list's own callback.
        PlainRequestChannel::sharedTool().PostWithURLString(
            NBWelfareRequests::kCouponsPath, NBWelfareRequests::coupons(),
            [answer](const PlistValue& reply) {
                std::string message;
                PagedList::Reply page =
                    ListDescriptor::parseReply(ListDescriptor::ReplyShape::EnvelopeData, reply, &message);
                // A refused list shows the service's message. A request that fails outright shows
                // none here and just answers the list with a default Reply.
                if (!page.ok) {
                    NBToast::showMessage(message);
                }
                answer(std::move(page));
            },
            [answer](const NBRequestError&) { answer(PagedList::Reply()); });
    };
    list_ = std::make_unique<PagedListPage>(loader, &NBSuCouponVC::buildCell);
    list_->setOnActivate([this](const PlistValue& coupon) { claim(coupon); });
    list_->widget().get_style_context()->add_class("nb-coupon-list");

    w.actions.set_margin_top(12);
    w.actions.set_margin_bottom(12);
    w.actions.set_halign(Gtk::ALIGN_CENTER);
    for (auto* button : {&w.all, &w.box}) {
        button->get_style_context()->add_class("nb-coupon-action");
        w.actions.pack_start(*button, false, false);
    }
    w.all.signal_clicked().connect([this] { getAllCoupons(); });
    w.box.signal_clicked().connect([this] { goToBox(); });
    w.column.pack_start(list_->widget(), true, true);
    w.column.pack_start(w.actions, false, false);
    w.column.get_style_context()->add_class("nb-coupon-list");
    w.column.show_all();
    setContent(w.column);
    // Loading comes last, when the list, its tap handler and the column are all in place.
    tableViewDidTriggerHeaderRefresh();
}

NBSuCouponVC::~NBSuCouponVC()
{
    // Expired first, so that a claim's reply can see the page is going. The list's widget then
    // leaves the column, and the column its parent, while all of them still exist: the column is a
    // plain member of Widgets, which no container may keep after this.
    life_.reset();
    widgets_->column.remove(list_->widget());
    if (auto* parent = widgets_->column.get_parent()) {
        static_cast<Gtk::Container*>(parent)->remove(widgets_->column);
    }
}

PagedListPage& NBSuCouponVC::list()
{
    return *list_;
}

void NBSuCouponVC::tableViewDidTriggerHeaderRefresh()
{
    list_->start();
}

void NBSuCouponVC::claim(const PlistValue& coupon)
{
    // While a claim is out take() fails and the tap is dropped, not queued for later.
    if (!claims_.take()) {
        return;
    }
    // The text form is kept for comparing, so a row holding the number 15 still matches one
    // holding "15", while the request sends the value as the reply had it. The callback gets a
    // copy of the text, since `coupon` may refer to a row that is replaced before the answer
    // comes.
    std::string cid = NBSuCouponModel::fromReply(coupon).cid;
    // The claimed row is found again by its id when the reply comes: the rows may have been
    // loaded afresh meanwhile.
    sendClaim(NBWelfareRequests::kCouponClaimPath, NBWelfareRequests::couponClaim(NBValue::get(coupon, "cid")), life_,
              claims_, [this, cid] {
                  list_->list().editRows([&](std::vector<PlistValue>& rows) {
                      for (auto& row : rows) {
                          // Only the first match is changed. isDict() is checked before the row is
                          // written by key, and when no row has the id, as after a reload without
                          // it, the lambda returns false with the rows untouched.
                          if (NBSuCouponModel::fromReply(row).cid == cid && row.isDict()) {
                              row["is_get"] = PlistValue("1");
                              return true;
                          }
                      }
                      return false;
                  });
              });
}

void NBSuCouponVC::getAllCoupons()
{
    if (!claims_.take()) {
        return;
    }
    // No ids are matched here: success clears whatever rows are loaded by then, and a refusal
    // leaves them.
    sendClaim(NBWelfareRequests::kCouponClaimAllPath, NBWelfareRequests::couponClaimAll(), life_, claims_, [this] {
        list_->list().editRows([](std::vector<PlistValue>& rows) {
            rows.clear();
            return true;
        });
    });
}

void NBSuCouponVC::goToBox()
{
    auto url = ShareVale::sharedInstance().iosWapBoxUrl();
    // The tests run in this order so that open() gets only a present, non-empty address. A missing
    // one, an empty one and a failed opening all end in the same log line.
    if (!url || url->empty() || !NBUrlOpener::open(*url)) {
        runtimeLog(LogLevel::Info, "coupons: no box app page to open");
    }
}

void NBSuCouponVC::goToMyCouponVC()
{
    // Without a navigation stack there is nothing to push onto, so the tap only leaves a log line.
    if (NavController* nav = navigation()) {
        nav->push(std::make_unique<NBSuMyCouponVC>());
    } else {
        runtimeLog(LogLevel::Info, "coupons: no navigation stack to open my coupons on");
    }
}

Gtk::Widget* NBSuCouponVC::buildCell(const PlistValue& coupon)
{
    NBSuCouponModel model = NBSuCouponModel::fromReply(coupon);
    if (model.is_get) {
        // A claimed coupon stays in the list but takes no room.
        return Gtk::manage(new Gtk::Box);
    }
    // With a "pay_money" of "100" the condition reads "满100元可用". The height passed is 110 - 10 =
    // 100.
    return NBCouponCell::create("nb-coupon-claimable",
                                {NBCellLabel::create("money", model.coupon_money, "nb-coupon-money")},
                                {NBCellLabel::create("man", "满" + model.pay_money + "元可用", "nb-coupon-text"),
                                 NBCellLabel::create("show", "适用于《" + model.gamename + "》", "nb-coupon-text"),
                                 NBCellLabel::create("time", model.time, "nb-coupon-text")},
                                kRowHeight - 10);
}

} // namespace tolvan
