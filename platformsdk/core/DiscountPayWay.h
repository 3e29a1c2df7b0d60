#pragma once
// The reply model of an order paid with vouchers or star coins.

#include "platformsdk/core/NBBaseResponse.h"

namespace tolvan {

class DiscountPayWay : public NBBaseResponse {
public:
    PlistValue orderID;

    static DiscountPayWay responseWithDic(const PlistValue& dic);
};

} // namespace tolvan
