/*
 * Turns one coupon of a reply into a plain struct: six fields are read as text through NBValue,
 * ids and amounts included, and only "is_get" becomes a bool.
 */
#include "platformsdk/welfare/NBSuCouponModel.h"

#include "platformsdk/core/NBValue.h"

namespace tolvan {

NBSuCouponModel NBSuCouponModel::fromReply(const PlistValue& coupon)
{
    auto text = [&](const char* key) { return NBValue::textValue(NBValue::get(coupon, key)); };
    NBSuCouponModel model;
    model.gamename = text("gamename");
    model.time = text("time");
    model.cid = text("cid");
    model.coupon_money = text("coupon_money");
    model.pay_money = text("pay_money");
    model.is_get = NBValue::boolValue(NBValue::get(coupon, "is_get"));
    model.end_time = text("end_time");
    return model;
}

} // namespace tolvan
