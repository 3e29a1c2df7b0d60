#pragma once
// One discount coupon of the voucher chooser, as the coupon list gives it; every field is
// kept as text.

#include "platform/PlistValue.h"

#include <string>

namespace tolvan {

struct NBCouponsModel {
    std::string gamename;
    // Sent back with the order.
    std::string cid;
    std::string coupon_name;
    // The least order amount in yuan.
    std::string pay_money;
    // The coupon's value in yuan.
    std::string coupon_money;
    std::string av_time;
    // "1" when the coupon may be used for this order.
    std::string av;
    // 0 for a coupon of every game, else the game it belongs to.
    std::string gid;

    static NBCouponsModel initWithDictionary(const PlistValue& dic);

    bool isUsable() const { return av == "1"; }
    // "专用券" for a coupon bound to one game, "通用券" for one of every game.
    std::string kindText() const;
};

} // namespace tolvan
