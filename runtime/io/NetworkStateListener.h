#pragma once
// Tells the embedder whether the internet can be reached: a status text on demand and a
// callback with the status code on every change notification (0 "NotReachable",
// 1 "ReachableViaWWAN", 2 "ReachableViaWiFi"). The player holds one of these; the listener
// behind it is process-wide, made by `init` and destroyed when the Network stops.
// Main thread only.

#include <functional>
#include <string>

namespace tolvan {

class NetworkStateListener {
public:
    using Callback = std::function<void(long)>;

    // Makes the process-wide listener, releasing any earlier one.
    void init();
    // The status text; empty once the listener is gone.
    std::string getNetworkStatus() const;
    // Replaces the callback; dropped when there is no listener.
    void setNetworkStatusChangeCallback(Callback callback);

    static void destroy();
    static const char* statusText(long status);
};

} // namespace tolvan
