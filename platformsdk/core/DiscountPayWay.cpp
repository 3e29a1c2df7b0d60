/*
 * Builds the reply model of a voucher or star-coin payment by matching three one-letter reply keys
 * to its fields in one table.
 */
#include "platformsdk/core/DiscountPayWay.h"

#include "platformsdk/core/NBReplyField.h"

namespace tolvan {
namespace {

const NBReplyField<DiscountPayWay> kFields[] = {
    {"z", &DiscountPayWay::code},
    {"c", &DiscountPayWay::mesage},
    {"b", &DiscountPayWay::orderID},
};

} // namespace

DiscountPayWay DiscountPayWay::responseWithDic(const PlistValue& dic) { return NBReplyField<DiscountPayWay>::read(dic, kFields); }

} // namespace tolvan
