#include "platformsdk/core/AlipayInfo.h"

#include "platformsdk/core/NBValue.h"

namespace tolvan {

AlipayInfo AlipayInfo::responseWithDic(const PlistValue& dic)
{
    AlipayInfo response;
    response.signStr = NBValue::get(dic, "c");
    return response;
}

} // namespace tolvan
