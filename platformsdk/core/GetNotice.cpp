#include "platformsdk/core/GetNotice.h"

#include "platformsdk/core/NBValue.h"

namespace tolvan {

GetNotice GetNotice::responseWithDic(const PlistValue& dic)
{
    GetNotice response;
    PlistValue data = NBValue::get(dic, "data");
    response.code = NBValue::get(dic, "code");
    response.mesage = NBValue::get(dic, "msg");
    response.content = NBValue::get(data, "content");
    response.status = NBValue::textValue(NBValue::get(data, "status"));
    response.noticeId = NBValue::get(data, "id");
    return response;
}

} // namespace tolvan
