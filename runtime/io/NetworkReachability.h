#pragma once
// The runtime's one source of network reachability: one system monitor, its status texts
// (platform/NetworkMonitor), and the two listeners that hear its change notifications.
// - The player's: started with the player, stopped when the Network stops. It keeps the
//   status read at its start and at every notification, logs it each time, and calls its
//   callback with the status code.
// - The scripts' (tolvan_native.getNetworkType and onNetworkStatusChange): the current status
//   on demand, and a callback with the status text on every notification.
// Each listener goes on when the other stops. Main thread only.

#include <functional>
#include <string>

namespace tolvan {

class NativeObject;

class NetworkReachability {
public:
    using PlayerCallback = std::function<void(long)>;

    // Starts the player's listener, dropping an earlier one and its callback.
    static void startPlayerListener();
    static void stopPlayerListener();
    // The status the player's listener read last; empty while it is stopped.
    static std::string playerStatus();
    // Replaces the player's callback; dropped while the listener is stopped.
    static void setPlayerCallback(PlayerCallback callback);

    static std::string currentStatus();
    // The callback (a function, or an object with "onSuccess") is called with the status
    // text on every change notification; a later call replaces it, null stops the calls.
    static void setScriptCallback(NativeObject* callback);
    // Drops the scripts' callback (its script world is going away).
    static void clearScriptCallback();
};

} // namespace tolvan
