#pragma once
// The one place where the game's scripts reach the channel services. The scripts send a
// callNative message (a JSON object text with a "method") through the external interface
// "callNative"; the bridge dispatches it to the channel SDK client, the payment front, the
// clipboard or the channel-name sources, and answers with callJS messages (pretty-printed
// JSON object texts) through the external interface "callJS". Creating it starts the
// channel SDK client. Main thread only.

#include "channel/AnalyticsRecorder.h"
#include "channel/ChannelObservers.h"
#include "channel/ScriptMessageChannel.h"
#include "platform/NotificationCenter.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tolvan {

struct PVGameSDKPaymentResult;

class ChannelMessageBridge {
public:
    // The K5 mall of another distribution platform, when one is installed: it takes the
    // role record and a completion of two texts. None is installed by default.
    using K5MallShow = std::function<void(const PlistValue& roleInfo,
                                          std::function<void(const std::string& resultKey, const std::string& error)>)>;

    ChannelMessageBridge(void* rootView, ScriptMessageChannel& launcher, AnalyticsRecorder* analytics = nullptr);
    ~ChannelMessageBridge();
    ChannelMessageBridge(const ChannelMessageBridge&) = delete;
    ChannelMessageBridge& operator=(const ChannelMessageBridge&) = delete;

    // What the app shell does with the launcher: every "callNative" message goes to
    // handleMsg and is followed by the text "message from native" through "callJS".
    void registerCallNative();

    void handleMsg(const std::string& text);

    void goLogin();
    void invokeLog(const PlistValue& message);
    void goPurchase(const PlistValue& message);
    void copyToClipBoard(const PlistValue& message);
    void getChannelName();
    void didLogout();
    void restart();
    void adapterByDevice(const std::string& model);
    void openK5Shop(const PlistValue& message);
    void registerCallback();
    void loginCallback();
    void payResult(const Notification& notice);

    bool isLogout() const { return isLogout_; }

    // The log line of a callNative message: "Tolvan Launcher method=<method>", nothing else
    // of it, since the other members may carry tokens or order data.
    static std::string launcherLogLine(const std::string& text);

    static void setK5Mall(K5MallShow show);
    // What ends the process after the init-failure alert (tests replace it).
    static void setExitHandler(std::function<void(int status)> handler);

private:
    enum class InitState { Running, Succeeded, Failed };

    void send(PlistValue reply);
    // The game's answer to one of its purchases.
    static PlistValue buyCB(const PVGameSDKPaymentResult& result);
    void onMain(std::function<void(ChannelMessageBridge&)> step);
    void initFinished(int code);

    void* rootView_;
    ScriptMessageChannel& launcher_;
    AnalyticsRecorder* analytics_;
    bool isLogout_ = false;
    InitState init_ = InitState::Running;
    // Logins the game asked for before the client's init was done.
    int loginsWaiting_ = 0;
    ChannelObservers observers_;
    std::shared_ptr<ChannelMessageBridge*> self_;
};

} // namespace tolvan
