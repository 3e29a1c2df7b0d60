#pragma once
// The channel SDK client's public face: init (app id and key, a network check, the channel
// API's init command, then the channel aggregator with the product code and key the init
// reply carries), login and logout through the aggregator, role reports to the channel API
// and the aggregator, the login state and the aggregator's real-name functions.
// Main thread only.

#include "channel/ChannelObservers.h"
#include "channel/GamePlayerInfo.h"
#include "platform/NotificationCenter.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tolvan {

class TMRProgressHUD;

class PVGameSDK {
public:
    using Completion = std::function<void(int code)>;
    using RealNameCompletion = std::function<void(int code, bool realName, int64_t age)>;

    static PVGameSDK& defaultKDGame();

    void initWithAppID(const std::string& appID, const std::string& secretKey, Completion completion);
    void initWithAppID(const std::string& appID, const std::string& secretKey, const std::string& gameVersion,
                       Completion completion);
    // 0 when the login was started, -1 before the init has got the aggregator going.
    int loginInView(void* view = nullptr);
    void logout();
    void uploadGamePlayerInfo(const GamePlayerInfo& info);

    bool isLogined() const;
    std::optional<std::string> loginToken() const;
    std::optional<std::string> loginUin() const;
    std::optional<std::string> accountName() const;

    void queryRealNameStatus(RealNameCompletion completion);
    void openRealNameWindowInView(void* view, Completion completion);

    bool isTestServer() const { return false; }
    std::string sdkVersion() const { return "1.0"; }

    // How the connectivity check waits between attempts, and how often it tries before the
    // init goes ahead anyway (and fails, telling the user); 0 attempts: until the network
    // answers, as a player who starts without a network expects.
    struct NetworkCheck {
        std::chrono::milliseconds pause {2000};
        int attempts = 0;
        std::chrono::milliseconds timeout {15000};
    };
    static void setNetworkCheck(NetworkCheck check);

    // Back to the state at launch (tests).
    void resetForTesting();

private:
    PVGameSDK() = default;
    void checkNetWithCompletetion(std::function<void()> completion, int attempt = 1);
    void handleSDKInit();
    void aggregatorInitResult(const Notification& notice);
    void loginCallback(const Notification& notice);
    void logoutCallback();
    void switchAccountCallback();
    void aggregatorRealAuthResult(const Notification& notice);

    Completion completion_;
    Completion realAuthCompletion_;
    NotificationCenter::Observer initObserver_;
    ChannelObservers loginObservers_;
    ChannelObservers realAuthObservers_;
    std::shared_ptr<TMRProgressHUD> networkHud_;
    uint64_t generation_ = 0;
};

} // namespace tolvan
