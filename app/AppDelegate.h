#pragma once
// The application delegate: at launch it starts the analytics client, makes the runtime
// facade, puts the game view on screen, registers "callNative", makes the channel bridge
// and starts the game as soon as the network is reachable; afterwards it forwards the
// application's life-cycle to the runtime and to the aggregation package. Main thread only.

#include "platform/NotificationCenter.h"

#include <glibmm/refptr.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Gtk {
class Application;
class Window;
}

namespace tolvan {

class AppAnalytics;
class ChannelBridgeHost;
class MemoryMonitor;
class NBScreenHost;
class RuntimeFacade;
class ViewController;

class AppDelegate {
public:
    // The setting that picks the channel adapter the game's logins go through: "sdk" (the
    // platform SDK's login window; the default) or "standin" (answers at once with a fixed
    // user, for runs that need no SDK). TOLVAN_CHANNEL_ADAPTER overrides it.
    static constexpr const char* kChannelAdapterSetting = "ChannelAdapter";
    static constexpr const char* kSdkAdapter = "sdk";
    static constexpr const char* kStandInAdapter = "standin";

    explicit AppDelegate(Glib::RefPtr<Gtk::Application> application);
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // Start-up; answers true. Runs once, at the application's first activation.
    bool didFinishLaunching();
    void setExternalInterfaces();
    // True (and the status-bar height goes to the game) for the device models with a notch.
    bool adapterByDevice(const std::string& model);

    void applicationWillResignActive();
    void applicationDidEnterBackground();
    void applicationWillEnterForeground();
    void applicationDidBecomeActive();
    void applicationWillTerminate();
    bool openURL(const std::string& url, const std::string& sourceApplication);

    RuntimeFacade* native() const { return native_.get(); }
    Gtk::Window* window() const { return window_.get(); }
    bool launched() const { return launched_; }
    // The status the process ends with when the app asked to end (the channel's init-failure
    // alert); none otherwise.
    std::optional<int> exitStatus() const { return exitStatus_; }

    static const std::vector<std::string>& notchDevices();
    // The log line of a callNative message: its "method" only, since the other members may
    // carry tokens or order data.
    static std::string launcherLogLine(const std::string& message);
    // Exact, case-sensitive comparison with the table.
    static bool isNotchDevice(const std::string& model);

private:
    void installChannelAdapter();
    void startGame(const std::string& url);
    void observeLifeCycle();
    void updateApplicationState();

    Glib::RefPtr<Gtk::Application> application_;
    std::unique_ptr<Gtk::Window> window_;
    std::unique_ptr<RuntimeFacade> native_;
    std::unique_ptr<ViewController> viewController_;
    std::unique_ptr<NBScreenHost> sdkScreens_;
    std::unique_ptr<AppAnalytics> analytics_;
    std::unique_ptr<ChannelBridgeHost> channel_;
    std::unique_ptr<MemoryMonitor> memoryMonitor_;
    std::vector<NotificationCenter::Observer> observers_;
    std::vector<unsigned> signalSources_;
    bool launched_ = false;
    bool gameStartScheduled_ = false;
    std::optional<int> exitStatus_;
};

} // namespace tolvan
