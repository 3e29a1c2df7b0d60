#pragma once
// The claim page of discount coupons ("抵扣券领取"): the coupons the player can still claim
// for this game and sub-account, in one page. A tap on a coupon claims it and the claimed
// coupon folds away; "一键领取" claims them all. The bar's "我的抵扣券" opens the player's
// own coupons. Opened from the account home.

#include "platform/PlistValue.h"
#include "platformsdk/ui/Page.h"
#include "platformsdk/ui/RequestHold.h"

#include <memory>

namespace Gtk {
class Widget;
} // namespace Gtk

namespace tolvan {

class PagedListPage;

class NBSuCouponVC : public Page {
public:
    static constexpr int kRowHeight = 110;

    NBSuCouponVC();
    ~NBSuCouponVC() override;

    // Loads the list (once, when the page opens).
    void tableViewDidTriggerHeaderRefresh();
    // Claims the coupon of a row. One claim at a time: a tap while a claim is out does nothing.
    void claim(const PlistValue& coupon);
    void getAllCoupons();
    // Opens the box app's page.
    void goToBox();
    // Pushes the player's own coupons.
    void goToMyCouponVC();

    PagedListPage& list();
    // The row of one coupon (managed): an empty, zero-height one for a claimed coupon.
    static Gtk::Widget* buildCell(const PlistValue& coupon);

private:
    struct Widgets;
    std::unique_ptr<Widgets> widgets_;
    std::unique_ptr<PagedListPage> list_;
    RequestHold claims_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

} // namespace tolvan
