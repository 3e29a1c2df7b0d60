/*
 * Fills a coupon from a reply dictionary through a table pairing keys with string members, and
 * derives the kind label from gid.
 */
#include "platformsdk/checkout/NBCouponsModel.h"

#include "platformsdk/core/NBReplyField.h"
#include "platformsdk/core/NBValue.h"

namespace tolvan {
namespace {

// A new member is read from the reply only once it has a row here.
const NBReplyField<NBCouponsModel> kFields[] = {
    {"gamename", &NBCouponsModel::gamename},
    {"cid", &NBCouponsModel::cid},
    {"coupon_name", &NBCouponsModel::coupon_name},
    {"pay_money", &NBCouponsModel::pay_money},
    {"coupon_money", &NBCouponsModel::coupon_money},
    {"av_time", &NBCouponsModel::av_time},
    {"av", &NBCouponsModel::av},
    {"gid", &NBCouponsModel::gid},
};

} // namespace

NBCouponsModel NBCouponsModel::initWithDictionary(const PlistValue& dic)
{
    return NBReplyField<NBCouponsModel>::read(dic, kFields);
}

// A gid of "12" gives "专用券", "0" gives "通用券".
std::string NBCouponsModel::kindText() const { return NBValue::leadingInteger(gid) != 0 ? "专用券" : "通用券"; }

} // namespace tolvan
