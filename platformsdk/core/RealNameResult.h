#pragma once
// The reply model of a real-name verification reply.

#include "platformsdk/core/NBBaseResponse.h"

namespace tolvan {

class RealNameResult : public NBBaseResponse {
public:
    bool isMustRZ = false;
    PlistValue rzStatus;
    PlistValue lmitTime;

    static RealNameResult responseWithDic(const PlistValue& dic);
};

} // namespace tolvan
