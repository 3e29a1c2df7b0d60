#pragma once
// The reply model of a web-payment order: the page to open.

#include "platformsdk/core/NBBaseResponse.h"

namespace tolvan {

class NotifyServer : public NBBaseResponse {
public:
    PlistValue messge;
    PlistValue url;

    static NotifyServer responseWithDic(const PlistValue& dic);
};

} // namespace tolvan
