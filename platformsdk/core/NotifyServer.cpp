#include "platformsdk/core/NotifyServer.h"

#include "platformsdk/core/NBValue.h"

namespace tolvan {

NotifyServer NotifyServer::responseWithDic(const PlistValue& dic)
{
    NotifyServer response;
    response.code = NBValue::get(dic, "z");
    response.messge = NBValue::get(dic, "b");
    response.url = NBValue::get(dic, "c");
    return response;
}

} // namespace tolvan
