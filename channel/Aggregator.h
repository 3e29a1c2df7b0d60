#pragma once
// Our layer in place of the channel-aggregation package: it starts the channel adapter with
// the product code and key, passes login, logout, role reports and payments to it, keeps
// the logged-in channel user and reports every outcome as a kAggregator* notice (see
// ChannelNotifications.h):
//   kAggregatorInitDidFinishNotification "error" 0 ready, -1 failed; "msg"
//   kAggregatorLoginNotification         "error" 0 logged in, -1 no usable user
//   kAggregatorLogoutNotification        posted before logout() returns when the adapter
//                                        reports the logout at once
//   kAggregatorRealAuthNotification      "realName"
//   kAggregatorRechargeNotification      "error" 0 paid, -401 cancelled, -400 failed;
//                                        "orderId", "cpOrderId"; "orderOpen" and
//                                        "unconfirmed" as the adapter's
// Main thread only.

#include "channel/AggregatorRecords.h"
#include "channel/ChannelAdapterInterface.h"
#include "channel/ChannelObservers.h"
#include "platform/NotificationCenter.h"

#include <memory>
#include <string>
#include <vector>

namespace tolvan {

class Aggregator {
public:
    static Aggregator& shared();

    // The adapter to drive; until one is set, the stand-in adapter answers.
    void setAdapter(std::shared_ptr<ChannelAdapterInterface> adapter);
    ChannelAdapterInterface& adapter();

    void initWithConfig(const AggregatorInitConfig& config);
    bool isReady() const { return ready_; }
    const AggregatorInitConfig& config() const { return config_; }
    void login();
    void logout();
    void updateRoleInfo(const AggregatorRoleInfo& role, bool isCreate);
    void pay(const AggregatorOrderInfo& order, const AggregatorRoleInfo& role);
    // "realName" (bool) and "age" (integer).
    PlistValue realNameInfo();
    void showRealNameVerification();

    // The verified channel user; empty when nobody is logged in.
    const std::string& userId() const { return userId_; }
    const std::string& userToken() const { return userToken_; }
    const std::string& userNick() const { return userNick_; }

    // Back to the state at launch with the stand-in adapter (tests).
    void resetForTesting();

private:
    Aggregator();
    void observeAdapter();
    void adapterInitFinished(const Notification& notice);
    void adapterLoggedIn(const Notification& notice);
    void adapterLoggedOut();
    void adapterRecharged(const Notification& notice);

    std::shared_ptr<ChannelAdapterInterface> adapter_;
    ChannelObservers observers_;
    AggregatorInitConfig config_;
    bool initStarted_ = false;
    bool ready_ = false;
    bool loginWaiting_ = false;
    std::string userId_;
    std::string userToken_;
    std::string userNick_;
    uint64_t orderCounter_ = 0;
};

} // namespace tolvan
