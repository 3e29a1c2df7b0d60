#include "platformsdk/core/PtbPay.h"

#include "platformsdk/core/NBValue.h"

namespace tolvan {

PtbPay PtbPay::responseWithDic(const PlistValue& dic)
{
    PtbPay response;
    response.code = NBValue::get(dic, "z");
    response.mesage = NBValue::get(dic, "c");
    response.orderID = NBValue::get(dic, "b");
    return response;
}

} // namespace tolvan
