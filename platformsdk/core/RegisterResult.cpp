#include "platformsdk/core/RegisterResult.h"

#include "platformsdk/core/NBValue.h"

namespace tolvan {

RegisterResult RegisterResult::responseWithDic(const PlistValue& dic)
{
    RegisterResult response;
    response.code = NBValue::get(dic, "z");
    response.userName = NBValue::get(dic, "b");
    response.userPwd = NBValue::get(dic, "c");
    response.mesage = NBValue::get(dic, "d");
    return response;
}

} // namespace tolvan
