#pragma once
// The reply model of a login reply (phone code, password or token login).

#include "platformsdk/core/NBBaseResponse.h"

namespace tolvan {

class LoginResult : public NBBaseResponse {
public:
    PlistValue userName;
    PlistValue urserPwd;
    PlistValue sign;
    PlistValue sinceTime;
    PlistValue sid;
    PlistValue rz;
    PlistValue isCancel;
    PlistValue isck;
    bool isMustRZ = false;
    PlistValue rzStatus;
    PlistValue lmitTime;

    static LoginResult responseWithDic(const PlistValue& dic);
};

} // namespace tolvan
