#pragma once
// The player's own discount coupons ("我的抵扣券") in three tabs, "可用", "已使用" and
// "不可用", paged. Changing the tab loads its first page again.

#include "platform/PlistValue.h"
#include "platformsdk/ui/Page.h"

#include <memory>
#include <string>

namespace Gtk {
class Widget;
} // namespace Gtk

namespace tolvan {

class PagedListPage;
class SegmentBar;

class NBSuMyCouponVC : public Page {
public:
    static constexpr int kRowHeight = 100;
    // The status code the service knows for each tab.
    static constexpr const char* kStatuses[] = {"1", "2", "0"};

    NBSuMyCouponVC();
    ~NBSuMyCouponVC() override;

    // A tap on a tab; nothing for the chosen one.
    void btnClick(int index);
    const std::string& status() const { return status_; }
    PagedListPage& list();
    SegmentBar& tabs();
    // The row of one coupon under a tab's status (managed).
    static Gtk::Widget* buildCell(const PlistValue& coupon, const std::string& status);

private:
    struct Widgets;
    std::unique_ptr<Widgets> widgets_;
    std::unique_ptr<PagedListPage> list_;
    std::string status_ = kStatuses[0];
};

} // namespace tolvan
