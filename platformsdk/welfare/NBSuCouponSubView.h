#pragma once
// A panel for claiming a discount coupon (or all of them) for one chosen sub-account: the
// player's sub-accounts as tiles with whether each has claimed yet, and a claim button. Its
// owner shows the card where it likes (a page's cover, say) and is told when it closes.
// Nicknames and statuses are plain text.

#include "platform/PlistValue.h"
#include "platformsdk/ui/RequestHold.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Gtk {
class Widget;
} // namespace Gtk

namespace tolvan {

class NBSuCouponSubView {
public:
    static constexpr const char* kUnclaimed = "未领";

    // `cid`: the coupon to claim; none (or "0") claims all of the game's coupons.
    explicit NBSuCouponSubView(std::optional<std::string> cid);
    ~NBSuCouponSubView();
    NBSuCouponSubView(const NBSuCouponSubView&) = delete;
    NBSuCouponSubView& operator=(const NBSuCouponSubView&) = delete;

    Gtk::Widget& widget();
    // What closing does: the owner takes the card off the screen.
    void setOnClose(std::function<void()> onClose) { onClose_ = std::move(onClose); }

    // Asks for the sub-accounts.
    void loadData();
    // A tap on a sub-account's tile.
    void select(size_t index);
    // The claim button; a tap while its claim is out does nothing.
    void doGet();
    void doClose();

    const std::vector<PlistValue>& subAccounts() const { return dataSource_; }
    std::optional<size_t> selected() const { return selected_; }

private:
    struct Widgets;
    void showTiles();

    std::unique_ptr<Widgets> widgets_;
    std::optional<std::string> cid_;
    std::vector<PlistValue> dataSource_;
    std::optional<size_t> selected_;
    RequestHold claim_;
    std::function<void()> onClose_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

} // namespace tolvan
