#include "platformsdk/core/rzResult.h"

#include "platformsdk/core/NBValue.h"

namespace tolvan {

rzResult rzResult::responseWithDic(const PlistValue& dic)
{
    rzResult response;
    response.code = NBValue::get(dic, "z");
    response.mesage = NBValue::get(dic, "b");
    response.isMustRZ = NBValue::boolValue(NBValue::get(dic, "frz"));
    response.rzStatus = NBValue::get(dic, "nrz");
    response.lmitTime = NBValue::get(dic, "lmit");
    return response;
}

} // namespace tolvan
