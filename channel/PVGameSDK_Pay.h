#pragma once
// The payment front: checks a purchase, orders it from the channel API (command 1003),
// hands the order to the channel aggregator's checkout and, when the aggregator reports the
// outcome, posts kPVGameNotification_Pay_Result with a PVGameSDKPaymentResult. An order the
// channel API refuses posts a failed result as well. Purchases may overlap (the game buys
// again while a checkout is open): each order and each outcome carries its own payment.
// Main thread only.

#include "channel/PVGameSDKPayment.h"
#include "platform/NotificationCenter.h"

#include <deque>
#include <optional>
#include <string>
#include <utility>

namespace tolvan {

class PVGameSDK_Pay {
public:
    static PVGameSDK_Pay& defaultKDGamePay();

    // 0 the order has been started, -1 nobody is logged in, -2 the payment is invalid.
    // The server and role arguments are not used: the role comes from the session store.
    int asyncPay(const PVGameSDKPayment& payment, const std::string& serverId = {},
                 const std::string& serverName = {}, const std::string& roleId = {});

    const std::optional<PVGameSDKPayment>& aGamePayment() const { return aGamePayment_; }
    // Orders handed to the checkout that no settling outcome has answered yet.
    size_t openOrderCount() const { return openOrders_.size(); }

    // Back to the state at launch (tests).
    void resetForTesting();

private:
    PVGameSDK_Pay();
    void orderFinished(const PVGameSDKPayment& payment, int result, const std::string& msg,
                       const std::string& thirdOrderNo);
    void rechargeResult(const Notification& notice);
    // Posts kPVGameNotification_Pay_Result for this payment.
    static void postResult(const PVGameSDKPayment& payment, int resultCode, bool orderOpen = false,
                           bool unconfirmed = false);

    // The payment of the order under way, the last one accepted.
    std::optional<PVGameSDKPayment> aGamePayment_;
    // The payments of the orders handed to the checkout, oldest first, by the channel API's
    // order number (the aggregator's "cpOrderId"), until their settling outcome.
    std::deque<std::pair<std::string, PVGameSDKPayment>> openOrders_;
    NotificationCenter::Observer rechargeObserver_;
    uint64_t generation_ = 0;
};

} // namespace tolvan
