#pragma once
// What the channel aggregator asks of a channel adapter: the adapter drives one channel's
// login and checkout and reports every later outcome as one of the kAdapter* notices on the
// default notification centre (see ChannelNotifications.h), which the aggregator observes:
//   kAdapterInitDidFinishNotification  "error" 0 ready, other values failed; "msg"
//   kAdapterLoginNotification          "error" 0; userId, userNick and sessionId must be
//                                       readable from the adapter when it is posted
//   kAdapterLogoutNotification         posted before logout() returns
//   kAdapterRechargeResultNotification "error" 0 paid, -32 cancelled, other values failed;
//                                       "orderId", "cpOrderId", "sdkOrderId", "msg";
//                                       "orderOpen" true on a failure that leaves the
//                                       channel's checkout open for another attempt (a
//                                       later notice settles the order); "unconfirmed"
//                                       true on a failure that is a payment the channel
//                                       had not confirmed when it stopped asking
// Everything runs on the main thread.

#include "platform/PlistValue.h"

#include <cstdint>
#include <string>

namespace tolvan {

// A game role as the aggregator hands it in; the aggregator's role record
// (AggregatorRoleInfo) is this same struct.
struct AdapterRoleInfo {
    std::string serverId;
    std::string serverName;
    std::string gameRoleName;
    std::string gameRoleID;
    std::string gameUserBalance;
    std::string vipLevel;
    std::string gameUserLevel;
    std::string partyName;
    std::string roleCreatTime;
    std::string fightPower;
    std::string profession;
};

struct AdapterProductInfo {
    // Total and unit price in hundredths of the currency unit.
    int64_t amountCents = 0;
    int64_t priceCents = 0;
    std::string goodsID;
    std::string productName;
    std::string productOrderID;
    uint64_t count = 1;
    std::string callbackUrl;
    std::string extrasParams;
    std::string quantifier;
    std::string productDesc;
};

class ChannelAdapterInterface {
public:
    virtual ~ChannelAdapterInterface() = default;

    // updateUserId/updateUserNick take only a non-empty text; anything else leaves `field`.
    static void adoptUserText(std::string& field, const PlistValue& value)
    {
        if (value.isString() && !value.string()->empty())
            field = *value.string();
    }

    virtual int initWithDictionary(const PlistValue& channelConfig) = 0;
    virtual int login() = 0;
    virtual int logout() = 0;
    virtual std::string userId() const = 0;
    virtual std::string userNick() const = 0;
    virtual std::string sessionId() const = 0;
    // "realName" (bool), "age" (integer).
    virtual PlistValue realNameInfo() const = 0;
    virtual void updateUserId(const PlistValue& value) = 0;
    virtual void updateUserNick(const PlistValue& value) = 0;
    virtual void updateUserDict(const PlistValue& dict) = 0;
    virtual void updatePayDict(const PlistValue& dict) = 0;
    virtual int updateRoleInfoWith(const AdapterRoleInfo& role, bool isCreate) = 0;
    virtual int buyOrderId(const std::string& orderId, const AdapterProductInfo& product, const AdapterRoleInfo& role) = 0;
};

} // namespace tolvan
