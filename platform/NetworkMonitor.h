#pragma once
// Whether the machine can reach a network, from GIO's network monitor: no network is
// "not reachable", a metered connection counts as cellular, anything else as Wi-Fi.
// Change notifications arrive on the main thread.

#include <functional>

namespace tolvan {

class NetworkMonitor {
public:
    enum Status : int { NotReachable = 0, ReachableViaWWAN = 1, ReachableViaWiFi = 2 };
    using Callback = std::function<void()>;

    NetworkMonitor();
    ~NetworkMonitor();
    NetworkMonitor(const NetworkMonitor&) = delete;
    NetworkMonitor& operator=(const NetworkMonitor&) = delete;

    Status currentStatus() const;
    // "NotReachable", "ReachableViaWWAN", "ReachableViaWiFi"; "Error" for any other code.
    static const char* statusText(long status);
    // `onChange` runs on every change notification of the system monitor.
    void startNotifier(Callback onChange);
    void stopNotifier();

    // Emits the system monitor's change notification, as a change of network would (tests).
    static void emitChangeForTesting();

private:
    static void changed(void* monitor, int available, void* self);

    void* monitor_ = nullptr;
    unsigned long handler_ = 0;
    Callback onChange_;
};

} // namespace tolvan
