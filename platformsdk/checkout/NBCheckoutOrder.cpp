#include "platformsdk/checkout/NBCheckoutOrder.h"

namespace tolvan {

NBCheckoutOrder& NBCheckoutOrder::current()
{
    static NBCheckoutOrder order;
    return order;
}

void NBCheckoutOrder::succeeded(const std::string& message) const
{
    // A copy: the callback may open the next checkout, which overwrites this order.
    auto callback = successCallback;
    std::string amount = money;
    if (callback)
        callback(message, amount);
}

void NBCheckoutOrder::failed(const std::string& message, const std::string& code) const
{
    auto callback = failedCallback;
    std::string amount = money;
    if (callback)
        callback(message, code, amount);
}

void NBCheckoutOrder::clearChoice()
{
    realMoney.clear();
    afterCouponMoney.clear();
    couponId.reset();
}

} // namespace tolvan
