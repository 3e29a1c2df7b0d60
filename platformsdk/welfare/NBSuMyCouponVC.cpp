#include "platformsdk/welfare/NBSuMyCouponVC.h"

#include "platformsdk/core/NBValue.h"
#include "platformsdk/ui/ListDescriptor.h"
#include "platformsdk/ui/NBViewStyle.h"
#include "platformsdk/ui/PagedListPage.h"
#include "platformsdk/ui/SegmentBar.h"
#include "platformsdk/welfare/NBSuCouponModel.h"
#include "platformsdk/welfare/NBWelfareRequests.h"

#include <gtkmm/box.h>
#include <gtkmm/grid.h>
#include <gtkmm/label.h>

namespace tolvan {

namespace {

constexpr double kCurrencySignSize = 20;

Gtk::Label* cellLabel(const char* name, const std::string& text, const char* cssClass)
{
    auto* label = Gtk::manage(new Gtk::Label);
    label->set_name(name);
    label->set_use_markup(false);
    label->set_text(text);
    label->set_xalign(0);
    label->get_style_context()->add_class(cssClass);
    return label;
}

} // namespace

struct NBSuMyCouponVC::Widgets {
    Gtk::Box column{Gtk::ORIENTATION_VERTICAL};
    SegmentBar tabs{{"可用", "已使用", "不可用"}, SegmentBar::Style::Underline};
};

NBSuMyCouponVC::NBSuMyCouponVC() : widgets_(std::make_unique<Widgets>())
{
    setTitle("我的抵扣券");
    auto& w = *widgets_;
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
    widgets_->column.remove(list_->widget());
    if (auto* parent = widgets_->column.get_parent()) {
        static_cast<Gtk::Container*>(parent)->remove(widgets_->column);
    }
}

void NBSuMyCouponVC::btnClick(int index)
{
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

Gtk::Widget* NBSuMyCouponVC::buildCell(const PlistValue& coupon, const std::string& status)
{
    NBSuCouponModel model = NBSuCouponModel::fromReply(coupon);
    auto* cell = Gtk::manage(new Gtk::Grid);
    cell->set_name("cell");
    cell->set_size_request(-1, kRowHeight - 10);
    cell->set_column_spacing(24);
    cell->set_row_spacing(2);
    // Usable coupons on their own background, used and unusable ones on the spent one.
    bool usable = NBValue::leadingInteger(status) == 1;
    cell->get_style_context()->add_class(usable ? "nb-my-coupon-usable" : "nb-my-coupon-spent");
    auto* money = cellLabel("money", "", "nb-coupon-money");
    NBViewStyle::setPriceText(*money, "¥" + model.coupon_money, kCurrencySignSize);
    money->set_size_request(80, -1);
    money->set_xalign(0.5);
    money->set_margin_start(10);
    cell->attach(*money, 0, 0, 1, 2);
    cell->attach(*cellLabel("man", "满" + model.pay_money + "可用", "nb-coupon-text"), 0, 2);
    cell->attach(*cellLabel("show", "满" + model.pay_money + "减" + model.coupon_money, "nb-coupon-text"), 1, 0);
    cell->attach(*cellLabel("name", model.gamename + "可用", "nb-coupon-text"), 1, 1);
    cell->attach(*cellLabel("time", model.end_time + "到期", "nb-coupon-text"), 1, 2);
    cell->set_valign(Gtk::ALIGN_CENTER);
    cell->show_all();
    return cell;
}

} // namespace tolvan
