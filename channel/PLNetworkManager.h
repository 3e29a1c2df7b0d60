#pragma once
// Whether the device has a network connection and of which kind, and announcements of
// changes ("kPLNetworkDidChangedNotification", no user information, on the main thread)
// while at least one caller has asked for them.

#include "channel/ChannelObservers.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace tolvan {

class NetworkMonitor;

class PLNetworkManager {
public:
    static bool isEnableWIFI();
    static bool isEnable3G();
    static bool isExistenceNetwork();
    // 2 through Wi-Fi, 1 through the cellular network, 0 none.
    static int getNetworkConnction();
    static PLNetworkManager& shareManager();

    PLNetworkManager();
    ~PLNetworkManager();
    PLNetworkManager(const PLNetworkManager&) = delete;
    PLNetworkManager& operator=(const PLNetworkManager&) = delete;

    // Counted: announcements stay on until every start has been matched by a stop. Both
    // take effect from the main loop.
    void startNotifier();
    void stopNotifier();

    void applicationDidEnterBackground();
    void applicationWillEnterForeground();
    void networkChanged();

    uint64_t notifierCount() const { return notifierCount_; }
    bool hasReachability() const { return reachability_ != nullptr; }

    // Reachability status (0 none, 1 Wi-Fi, 2 cellular) answered in place of the system's
    // (tests); none returns to the system's.
    static void setStatusOverrideForTesting(std::optional<int> status);

private:
    int32_t networkBeforeEnterBackground_ = 0;
    uint64_t notifierCount_ = 0;
    std::unique_ptr<NetworkMonitor> reachability_;
    ChannelObservers observers_;
};

} // namespace tolvan
