#pragma once
// The reply model of an order paid with platform coins.

#include "platformsdk/core/NBBaseResponse.h"

namespace tolvan {

class PtbPay : public NBBaseResponse {
public:
    PlistValue orderID;

    static PtbPay responseWithDic(const PlistValue& dic);
};

} // namespace tolvan
