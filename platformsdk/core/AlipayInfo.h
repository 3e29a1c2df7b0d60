#pragma once
// The reply model of an app-payment order: the signed order string for the payment client.

#include "platformsdk/core/NBBaseResponse.h"

namespace tolvan {

class AlipayInfo : public NBBaseResponse {
public:
    PlistValue signStr;

    static AlipayInfo responseWithDic(const PlistValue& dic);
};

} // namespace tolvan
