#pragma once
// The channel bridge as a host of the runtime runs it: the launcher over the runtime facade,
// the one bridge (whose creation starts the channel SDK client) and the handling of each
// "callNative" message. The application shell and the headless runner both hold one.
// Main thread only; it must go before the facade it was given.

#include <memory>
#include <string>

namespace tolvan {

class AnalyticsRecorder;
class ChannelLauncher;
class ChannelMessageBridge;
class RuntimeFacade;

class ChannelBridgeHost {
public:
    ChannelBridgeHost(RuntimeFacade& native, void* rootView, AnalyticsRecorder* analytics = nullptr);
    ~ChannelBridgeHost();
    ChannelBridgeHost(const ChannelBridgeHost&) = delete;
    ChannelBridgeHost& operator=(const ChannelBridgeHost&) = delete;

    // One "callNative" message: logged by its method only (the rest may carry order data),
    // handed to the bridge, and followed by the text "message from native" through "callJS",
    // whatever it held.
    void handleCallNative(const std::string& text);
    // Installs handleCallNative as the facade's "callNative" handler.
    void registerCallNative();

    // The log line of a callNative message: "Tolvan Launcher method=<method>".
    static std::string launcherLogLine(const std::string& text);

    ChannelMessageBridge& bridge() { return *bridge_; }

private:
    std::unique_ptr<ChannelLauncher> launcher_;
    std::unique_ptr<ChannelMessageBridge> bridge_;
    // What the registered handler holds: a message after the host has gone finds nobody.
    std::shared_ptr<ChannelBridgeHost*> self_;
};

} // namespace tolvan
