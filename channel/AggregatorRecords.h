#pragma once
// The records the channel SDK client fills for the channel aggregator.

#include "channel/ChannelAdapterInterface.h"

#include <cstdint>
#include <string>

namespace tolvan {

struct AggregatorInitConfig {
    std::string productCode;
    std::string productKey;
};

// The role the game reports reaches the adapter as it stands, so the aggregator and the
// adapter share one record.
using AggregatorRoleInfo = AdapterRoleInfo;

struct AggregatorOrderInfo {
    std::string goodsID;
    std::string productName;
    // The game's order id: the channel API's third order number.
    std::string productOrderID;
    uint32_t count = 1;
    // Price times count in hundredths of the currency unit, kept whole so that no float
    // rounding creeps into what the player is charged.
    int64_t amountCents = 0;
    std::string extrasParams;
};

} // namespace tolvan
