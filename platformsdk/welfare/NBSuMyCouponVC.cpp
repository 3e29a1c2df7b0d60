/*
 * Shows the player's coupons under three tabs that share one list. Choosing a tab stores its code
 * in status_ and restarts the list; the request parameters and the row builder read status_ when
 * they are called, not when they are set up, so the same loader serves each tab. Rows are drawn by
 * a static buildCell() that gets the status as an argument.
 */
#include "platformsdk/welfare/NBSuMyCouponVC.h"

#include "platformsdk/core/NBValue.h"
#include "platformsdk/ui/ListDescriptor.h"
#include "platformsdk/ui/NBViewStyle.h"
#include "platformsdk/ui/PagedListPage.h"
#include "platformsdk/ui/SegmentBar.h"
#include "platformsdk/welfare/NBCellLabel.h"
#include "platformsdk/welfare/NBCouponCell.h"
#include "platformsdk/welfare/NBSuCouponModel.h"
#include "platformsdk/welfare/NBWelfareRequests.h"

#include <gtkmm/box.h>
#include <gtkmm/label.h>

namespace tolvan {

namespace {

constexpr double kCurrencySignSize = 20;

} // namespace

struct NBSuMyCouponVC::Widgets {
    Gtk::Box column{Gtk::ORIENTATION_VERTICAL};
    // The labels must keep the order of kStatuses, which the chosen index looks up: 0 is "1", 1 is
    // "2" and 2 is "0".
    SegmentBar tabs{{"可用", "已使用", "不可用"}, SegmentBar::Style::Underline};
};

NBSuMyCouponVC::NBSuMyCouponVC() : widgets_(std::make_unique<Widgets>())
{
    setTitle("我的抵扣券");
    auto& w = *widgets_;
    // The handler uses list_, which is made further down, so no tab may be chosen before that. The
    // first load is the direct start() at the end, with status_ still "1".
    w.tabs.setOnSelect([this](int index) {
        status_ = kStatuses[index];
        list_->start();
    });
    ListDescriptor coupons;
    coupons.path = NBWelfareRequests::kMyCouponsPath;
    // The tab's status at the time of each request.
    coupons.parameters = [this] { return NBWelfareRequests::myCoupons(status_); };
    coupons.shape = ListDescriptor::ReplyShape::TopLevel;
    coupons.toastRefusal = false;
    list_ = std::make_unique<PagedListPage>(coupons.loader(),
                                            [this](const PlistValue& coupon) { return buildCell(coupon, status_); });
    list_->widget().get_style_context()->add_class("nb-coupon-list");
    w.column.pack_start(w.tabs.widget(), false, false);
    w.column.pack_start(list_->widget(), true, true);
    w.column.get_style_context()->add_class("nb-coupon-list");
    w.column.show_all();
    setContent(w.column);
    list_->start();
}

NBSuMyCouponVC::~NBSuMyCouponVC()
{
    // The list's widget is taken out first, because list_ is destroyed before the column that
    // holds it.
    widgets_->column.remove(list_->widget());
    if (auto* parent = widgets_->column.get_parent()) {
        static_cast<Gtk::Container*>(parent)->remove(widgets_->column);
    }
}

void NBSuMyCouponVC::btnClick(int index)
{
    // Going through the bar keeps its marked tab and status_ in step.
    widgets_->tabs.tap(index);
}

PagedListPage& NBSuMyCouponVC::list()
{
    return *list_;
}

SegmentBar& NBSuMyCouponVC::tabs()
{
    return widgets_->tabs;
}

// For a "pay_money" of "100" and a "coupon_money" of "10" the row shows "¥10" and "满100减10". The
// money label starts empty because setPriceText() fills it in.
Gtk::Widget* NBSuMyCouponVC::buildCell(const PlistValue& coupon, const std::string& status)
{
    NBSuCouponModel model = NBSuCouponModel::fromReply(coupon);
    auto* money = NBCellLabel::create("money", "", "nb-coupon-money");
    NBViewStyle::setPriceText(*money, "¥" + model.coupon_money, kCurrencySignSize);
    // Usable coupons on their own picture, used and unusable ones on the spent one.
    bool usable = NBValue::leadingInteger(status) == 1;
    return NBCouponCell::create(usable ? "nb-my-coupon-usable" : "nb-my-coupon-spent",
                                {money, NBCellLabel::create("man", "满" + model.pay_money + "可用", "nb-coupon-text")},
                                {NBCellLabel::create("show", "满" + model.pay_money + "减" + model.coupon_money,
                                                     "nb-coupon-text"),
                                 NBCellLabel::create("name", model.gamename + "可用", "nb-coupon-text"),
                                 NBCellLabel::create("time", model.end_time + "到期", "nb-coupon-text")},
                                kRowHeight - 10);
}

} // namespace tolvan
