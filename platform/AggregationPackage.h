#pragma once
// The channel-aggregation package's application life-cycle handlers: a closed third-party
// piece on the original platform, here a small layer with the calls the app shell makes.
// Without a configured package it only logs each call.

#include <string>
#include <vector>

namespace tolvan {

class AggregationPackage {
public:
    static AggregationPackage& shared();

    void applicationWillResignActive();
    void applicationDidEnterBackground();
    void applicationWillEnterForeground();
    void applicationDidBecomeActive();
    void applicationWillTerminate();
    void didRegisterForRemoteNotifications(const std::string& deviceToken);
    void didFailToRegisterForRemoteNotifications(const std::string& error);
    void didReceiveRemoteNotification(const std::string& payload);
    // The orientations the package allows (its answer is not used by the shell).
    int supportedInterfaceOrientations();
    bool openURL(const std::string& url, const std::string& sourceApplication);

    // The calls made so far, in order (tests).
    const std::vector<std::string>& calls() const { return calls_; }
    void clearCalls() { calls_.clear(); }

private:
    void record(const std::string& call);
    std::vector<std::string> calls_;
};

} // namespace tolvan
