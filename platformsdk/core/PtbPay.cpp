#include "platformsdk/core/PtbPay.h"

#include "platformsdk/core/NBReplyField.h"

namespace tolvan {
namespace {

const NBReplyField<PtbPay> kFields[] = {
    {"z", &PtbPay::code},
    {"c", &PtbPay::mesage},
    {"b", &PtbPay::orderID},
};

} // namespace

PtbPay PtbPay::responseWithDic(const PlistValue& dic) { return NBReplyField<PtbPay>::read(dic, kFields); }

} // namespace tolvan
