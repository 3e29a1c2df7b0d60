#pragma once
// The reply model of a real-name verification reply.

#include "platformsdk/core/NBBaseResponse.h"

namespace tolvan {

class rzResult : public NBBaseResponse {
public:
    bool isMustRZ = false;
    PlistValue rzStatus;
    PlistValue lmitTime;

    static rzResult responseWithDic(const PlistValue& dic);
};

} // namespace tolvan
