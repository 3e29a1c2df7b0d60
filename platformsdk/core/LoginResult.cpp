#include "platformsdk/core/LoginResult.h"

#include "platformsdk/core/NBValue.h"

namespace tolvan {

LoginResult LoginResult::responseWithDic(const PlistValue& dic)
{
    LoginResult response;
    response.code = NBValue::get(dic, "z");
    response.userName = NBValue::get(dic, "b");
    response.urserPwd = NBValue::get(dic, "c");
    response.sign = NBValue::get(dic, "d");
    response.sinceTime = NBValue::get(dic, "e");
    response.mesage = NBValue::get(dic, "x");
    response.sid = NBValue::get(dic, "sid");
    response.rz = NBValue::get(dic, "rz");
    response.isCancel = NBValue::get(dic, "ic");
    response.isck = NBValue::get(dic, "isck");
    response.isMustRZ = NBValue::boolValue(NBValue::get(dic, "frz"));
    response.rzStatus = NBValue::get(dic, "nrz");
    response.lmitTime = NBValue::get(dic, "lmit");
    return response;
}

} // namespace tolvan
