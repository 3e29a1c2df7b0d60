#include "runtime/io/NetworkStateListener.h"

#include "platform/NetworkMonitor.h"
#include "base/RuntimeLog.h"

#include <memory>

namespace tolvan {
namespace {

struct ProcessListener {
    NetworkMonitor monitor;
    long lastStatus = 0;
    std::string statusString;
    NetworkStateListener::Callback callback;

    void read()
    {
        lastStatus = monitor.currentStatus();
        statusString = NetworkStateListener::statusText(lastStatus);
    }

    void onNetworkStatusChanged()
    {
        runtimeLog(LogLevel::Always, "Current Network Status %s", statusString.c_str());
        if (callback)
            callback(lastStatus);
    }
};

std::unique_ptr<ProcessListener>& shared()
{
    static std::unique_ptr<ProcessListener> listener;
    return listener;
}

} // namespace

const char* NetworkStateListener::statusText(long status)
{
    switch (status) {
    case NetworkMonitor::NotReachable: return "NotReachable";
    case NetworkMonitor::ReachableViaWWAN: return "ReachableViaWWAN";
    case NetworkMonitor::ReachableViaWiFi: return "ReachableViaWiFi";
    default: return "Error";
    }
}

void NetworkStateListener::init()
{
    auto& listener = shared();
    listener.reset();
    listener = std::make_unique<ProcessListener>();
    ProcessListener* created = listener.get();
    created->read();
    created->onNetworkStatusChanged();
    created->monitor.startNotifier([created] {
        created->read();
        created->onNetworkStatusChanged();
    });
}

std::string NetworkStateListener::getNetworkStatus() const
{
    const auto& listener = shared();
    return listener ? listener->statusString : std::string();
}

void NetworkStateListener::setNetworkStatusChangeCallback(Callback callback)
{
    if (auto& listener = shared())
        listener->callback = std::move(callback);
}

void NetworkStateListener::destroy() { shared().reset(); }

} // namespace tolvan
