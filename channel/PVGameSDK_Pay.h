#pragma once
// The payment front: checks a purchase, orders it from the channel API (command 1003),
// hands the order to the channel aggregator's checkout and, when the aggregator reports the
// outcome, posts kPVGameNotification_Pay_Result with a PVGameSDKPaymentResult. An order the
// channel API refuses posts a failed result as well.
// Main thread only.

#include "channel/PVGameSDKPayment.h"
#include "platform/NotificationCenter.h"

#include <optional>
#include <string>

namespace tolvan {

class PVGameSDK_Pay {
public:
    static PVGameSDK_Pay& defaultKDGamePay();

    // 0 the order has been started, -1 nobody is logged in, -2 the payment is invalid.
    // The server and role arguments are not used: the role comes from the session store.
    int asyncPay(const PVGameSDKPayment& payment, const std::string& serverId = {},
                 const std::string& serverName = {}, const std::string& roleId = {});

    const std::optional<PVGameSDKPayment>& aGamePayment() const { return aGamePayment_; }

    // Back to the state at launch (tests).
    void resetForTesting();

private:
    PVGameSDK_Pay();
    void orderFinished(int result, const std::string& msg, const std::string& thirdOrderNo);
    void rechargeResult(const Notification& notice);
    // Posts kPVGameNotification_Pay_Result for the current payment.
    void postResult(int resultCode, bool orderOpen = false);

    std::optional<PVGameSDKPayment> aGamePayment_;
    NotificationCenter::Observer rechargeObserver_;
    uint64_t generation_ = 0;
};

} // namespace tolvan
