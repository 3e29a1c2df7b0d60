#include "platformsdk/core/RealNameResult.h"

#include "platformsdk/core/NBValue.h"

namespace tolvan {

RealNameResult RealNameResult::responseWithDic(const PlistValue& dic)
{
    RealNameResult response;
    response.code = NBValue::get(dic, "z");
    response.mesage = NBValue::get(dic, "b");
    response.isMustRZ = NBValue::boolValue(NBValue::get(dic, "frz"));
    response.rzStatus = NBValue::get(dic, "nrz");
    response.lmitTime = NBValue::get(dic, "lmit");
    return response;
}

} // namespace tolvan
