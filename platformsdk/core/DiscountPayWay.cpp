#include "platformsdk/core/DiscountPayWay.h"

#include "platformsdk/core/NBValue.h"

namespace tolvan {

DiscountPayWay DiscountPayWay::responseWithDic(const PlistValue& dic)
{
    DiscountPayWay response;
    response.code = NBValue::get(dic, "z");
    response.mesage = NBValue::get(dic, "c");
    response.orderID = NBValue::get(dic, "b");
    return response;
}

} // namespace tolvan
