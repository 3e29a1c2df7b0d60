#include "runtime/io/NetworkStatusWatcher.h"

#include "platform/NetworkMonitor.h"
#include "runtime/core/CoreFunction.h"
#include "runtime/core/ObjectRef.h"
#include "runtime/core/ScriptCall.h"
#include "runtime/io/NetworkStateListener.h"

namespace tolvan {
namespace {

struct Watcher {
    NetworkMonitor monitor;
    ObjectRef<NativeObject> callback;
    bool notifying = false;
};

// Made on first use and never freed: the system monitor must not be torn down by the
// static destructors at exit, after GLib may be gone.
Watcher& watcher()
{
    static auto* instance = new Watcher;
    return *instance;
}

void statusChanged()
{
    Watcher& state = watcher();
    NativeObject* callback = state.callback.get();
    if (!callback)
        return;
    const std::string text = NetworkStatusWatcher::statusText();
    const ScriptValue args[] = {ScriptValue::fromStringView(text)};
    NativeObject::retain(callback);
    if (auto* function = dynamic_cast<CoreFunction*>(callback))
        function->call(ResultType::Ignore, nullptr, 1, args);
    else
        callJsMethodByIndex(callback, ResultType::Ignore, JsStringIndex::OnSuccess, 1, args);
    NativeObject::release(callback);
}

} // namespace

std::string NetworkStatusWatcher::statusText()
{
    return NetworkStateListener::statusText(long(watcher().monitor.currentStatus()));
}

void NetworkStatusWatcher::setChangeCallback(NativeObject* callback)
{
    Watcher& state = watcher();
    state.callback.assign(callback);
    if (callback && !state.notifying) {
        state.notifying = true;
        state.monitor.startNotifier(statusChanged);
    } else if (!callback && state.notifying) {
        state.notifying = false;
        state.monitor.stopNotifier();
    }
}

void NetworkStatusWatcher::clear() { setChangeCallback(nullptr); }

} // namespace tolvan
