#pragma once
// Command 1003, the partner order: the channel API's order number for one purchase.

#include "channel/PVGameSDKJsonManager.h"
#include "channel/PVGameSDKPayment.h"

#include <functional>
#include <string>

namespace tolvan {

class PVGameSDKPayManager : public PVGameSDKJsonManager {
public:
    using Completion = std::function<void(int result, const std::string& msg, const std::string& thirdOrderNo)>;

    static PVGameSDKPayManager& defaultManager();

    // Sends on the background queue; `completion` runs once on the main thread.
    void asyncPay(const PVGameSDKPayment& payment, Completion completion);

    // "third_pay_req" from the payment and the session store's role. Main thread.
    static PlistValue payRequestBlock(const PVGameSDKPayment& payment);
    static void handleReply(const std::optional<PlistValue>& reply, const Completion& completion);
};

} // namespace tolvan
