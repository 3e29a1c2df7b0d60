#pragma once
// The network status for scripts (tolvan_native.getNetworkType and onNetworkStatusChange):
// the network-state texts "NotReachable", "ReachableViaWWAN" and "ReachableViaWiFi", from
// the system's network monitor. Main thread only.

#include <string>

namespace tolvan {

class NativeObject;

class NetworkStatusWatcher {
public:
    static std::string statusText();
    // The callback (a function, or an object with "onSuccess") is called with the status
    // text on every change notification; a later call replaces it, null stops the calls.
    static void setChangeCallback(NativeObject* callback);
    // Drops the callback (its script world is going away).
    static void clear();
};

} // namespace tolvan
