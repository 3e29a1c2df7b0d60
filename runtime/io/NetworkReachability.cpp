#include "runtime/io/NetworkReachability.h"

#include "base/RuntimeLog.h"
#include "platform/NetworkMonitor.h"
#include "runtime/core/CoreFunction.h"
#include "runtime/core/ObjectRef.h"
#include "runtime/core/ScriptCall.h"

#include <optional>

namespace tolvan {
namespace {

struct PlayerListener {
    long status = 0;
    std::string text;
    NetworkReachability::PlayerCallback callback;
};

struct Source {
    NetworkMonitor monitor;
    std::optional<PlayerListener> player;
    ObjectRef<NativeObject> scriptCallback;

    Source()
    {
        // Heard for the life of the process: who hears a notification is decided when it
        // arrives, so neither listener's start or stop touches the other.
        monitor.startNotifier([this] { changed(); });
    }

    // Reads the status into the player's listener and logs it.
    void readForPlayer()
    {
        player->status = monitor.currentStatus();
        player->text = NetworkMonitor::statusText(player->status);
        runtimeLog(LogLevel::Always, "Current Network Status %s", player->text.c_str());
    }

    void changed()
    {
        if (player) {
            readForPlayer();
            // A copy: the callback may replace itself or stop the listener.
            if (const NetworkReachability::PlayerCallback callback = player->callback)
                callback(player->status);
        }
        notifyScript();
    }

    void notifyScript()
    {
        NativeObject* callback = scriptCallback.get();
        if (!callback)
            return;
        const std::string text = NetworkMonitor::statusText(monitor.currentStatus());
        const ScriptValue args[] = {ScriptValue::fromStringView(text)};
        NativeObject::retain(callback);
        if (auto* function = dynamic_cast<CoreFunction*>(callback))
            function->call(ResultType::Ignore, nullptr, 1, args);
        else
            callJsMethodByIndex(callback, ResultType::Ignore, JsStringIndex::OnSuccess, 1, args);
        NativeObject::release(callback);
    }
};

// Made on first use and never freed: the system monitor must not be torn down by the
// static destructors at exit, after GLib may be gone.
Source& source()
{
    static auto* instance = new Source;
    return *instance;
}

} // namespace

void NetworkReachability::startPlayerListener()
{
    Source& state = source();
    state.player.emplace();
    state.readForPlayer();
}

void NetworkReachability::stopPlayerListener() { source().player.reset(); }

std::string NetworkReachability::playerStatus()
{
    const Source& state = source();
    return state.player ? state.player->text : std::string();
}

void NetworkReachability::setPlayerCallback(PlayerCallback callback)
{
    if (Source& state = source(); state.player)
        state.player->callback = std::move(callback);
}

std::string NetworkReachability::currentStatus() { return NetworkMonitor::statusText(source().monitor.currentStatus()); }

void NetworkReachability::setScriptCallback(NativeObject* callback) { source().scriptCallback.assign(callback); }

void NetworkReachability::clearScriptCallback() { setScriptCallback(nullptr); }

} // namespace tolvan
