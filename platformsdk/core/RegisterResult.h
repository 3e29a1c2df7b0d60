#pragma once
// The reply model of a registration reply.

#include "platformsdk/core/NBBaseResponse.h"

namespace tolvan {

class RegisterResult : public NBBaseResponse {
public:
    PlistValue userName;
    PlistValue userPwd;

    static RegisterResult responseWithDic(const PlistValue& dic);
};

} // namespace tolvan
