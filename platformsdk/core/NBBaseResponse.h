#pragma once
// The base of the SDK's reply models: the reply's status code and message. Fields hold the
// JSON value the reply carried under their key (text or number), null when it was missing.

#include "platform/PlistValue.h"

namespace tolvan {

class NBBaseResponse {
public:
    PlistValue code;
    PlistValue mesage;

    // An empty response: the base reads nothing from the reply.
    static NBBaseResponse responseWithDic(const PlistValue& dic) { return {}; }
};

} // namespace tolvan
