/*
 * Keeps the one process-wide checkout order and resets its chosen amounts.
 */
#include "platformsdk/checkout/NBCheckoutOrder.h"

namespace tolvan {

NBCheckoutOrder& NBCheckoutOrder::current()
{
    static NBCheckoutOrder order;
    return order;
}

// What the game gave, `money` included, stays until overwritten.
void NBCheckoutOrder::clearChoice()
{
    realMoney.clear();
    afterCouponMoney.clear();
    couponId.reset();
}

} // namespace tolvan
