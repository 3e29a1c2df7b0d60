#pragma once
// The reply model of the post-login notice; the notice itself sits in "data".

#include "platformsdk/core/NBBaseResponse.h"

#include <string>

namespace tolvan {

class GetNotice : public NBBaseResponse {
public:
    PlistValue content;
    std::string status;
    PlistValue noticeId;

    static GetNotice responseWithDic(const PlistValue& dic);
};

} // namespace tolvan
