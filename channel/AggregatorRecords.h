#pragma once
// The records the channel SDK client fills for the channel aggregator.

#include <cstdint>
#include <string>

namespace tolvan {

struct AggregatorInitConfig {
    std::string productCode;
    std::string productKey;
};

struct AggregatorRoleInfo {
    std::string serverId;
    std::string serverName;
    std::string gameRoleName;
    std::string gameRoleID;
    std::string gameUserBalance;
    std::string vipLevel;
    std::string gameUserLevel;
    std::string partyName;
    std::string creatTime;
    std::string fightPower;
};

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
