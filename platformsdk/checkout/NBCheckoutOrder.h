#pragma once
// The order the checkout shows: what the game asked for and what the player chose. It outlives
// the page: every step of the checkout reads it, the next opening overwrites it, and every
// close of the page clears what the player chose (amount due, coupon). Where each order's
// answer goes is the order book's (NBCheckoutOrders), so that an order the player left still
// hears its own. Main thread only.

#include <functional>
#include <optional>
#include <string>

namespace tolvan {

struct NBCheckoutOrder {
    // (message, amount): the platform's or the result view's status text, and `money`.
    using SuccessBlock = std::function<void(const std::string& message, const std::string& money)>;
    // (message, code, amount).
    using FailedBlock = std::function<void(const std::string& message, const std::string& code, const std::string& money)>;

    std::string roleId;
    std::string serverId;
    // The amount in yuan as the game gave it.
    std::string money;
    // Due after coupon and discount, at most two decimals.
    std::string realMoney;
    // `money` less the chosen coupon: what the discount applies to.
    std::string afterCouponMoney;
    std::string cpExtend;
    std::string productName;
    std::string productDesc;
    // The chosen coupon's id; none without a coupon.
    std::optional<std::string> couponId;

    static NBCheckoutOrder& current();

    // What the player chose goes when the page closes.
    void clearChoice();
};

} // namespace tolvan
