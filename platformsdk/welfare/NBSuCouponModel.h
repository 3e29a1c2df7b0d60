#pragma once
// One discount coupon as the service lists it: an amount taken off a payment of at least a
// given amount in one game, until its end date. Texts as they come.

#include "platform/PlistValue.h"

#include <string>

namespace tolvan {

struct NBSuCouponModel {
    std::string gamename;
    // Validity as the claim page shows it.
    std::string time;
    // The coupon's id, as text whether the reply held a number or a text.
    std::string cid;
    std::string coupon_money;
    std::string pay_money;
    // The player has claimed it already.
    bool is_get = false;
    std::string end_time;

    static NBSuCouponModel fromReply(const PlistValue& coupon);
};

} // namespace tolvan
