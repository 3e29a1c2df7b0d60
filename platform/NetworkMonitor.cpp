/*
 * Maps GIO's network monitor onto three status codes and forwards its network-changed signal to
 * one callback. The object holds its own reference to the shared monitor, and the signal carries a
 * raw pointer to this object, so the handler has to be disconnected before the object goes.
 */
#include "platform/NetworkMonitor.h"

#include <gio/gio.h>

namespace tolvan {

NetworkMonitor::NetworkMonitor()
{
    // The default getter hands out a borrowed reference, so one is taken here to match the unref
    // in the destructor.
    GNetworkMonitor* monitor = g_network_monitor_get_default();
    monitor_ = monitor ? g_object_ref(monitor) : nullptr;
}

NetworkMonitor::~NetworkMonitor()
{
    stopNotifier();
    if (monitor_)
        g_object_unref(monitor_);
}

NetworkMonitor::Status NetworkMonitor::currentStatus() const
{
    auto* monitor = static_cast<GNetworkMonitor*>(monitor_);
    if (!monitor || !g_network_monitor_get_network_available(monitor))
        return NotReachable;
    return g_network_monitor_get_network_metered(monitor) ? ReachableViaWWAN : ReachableViaWiFi;
}

const char* NetworkMonitor::statusText(long status)
{
    switch (status) {
    case NotReachable: return "NotReachable";
    case ReachableViaWWAN: return "ReachableViaWWAN";
    case ReachableViaWiFi: return "ReachableViaWiFi";
    default: return "Error";
    }
}

void NetworkMonitor::changed(void*, int, void* self)
{
    auto* watcher = static_cast<NetworkMonitor*>(self);
    if (watcher->onChange_)
        watcher->onChange_();
}

void NetworkMonitor::startNotifier(Callback onChange)
{
    // Drops an earlier handler first, so a second start replaces the callback instead of
    // connecting twice.
    stopNotifier();
    onChange_ = std::move(onChange);
    if (monitor_)
        handler_ = g_signal_connect(monitor_, "network-changed", G_CALLBACK(&NetworkMonitor::changed), this);
}

void NetworkMonitor::stopNotifier()
{
    if (monitor_ && handler_)
        g_signal_handler_disconnect(monitor_, handler_);
    handler_ = 0;
    onChange_ = nullptr;
}

void NetworkMonitor::emitChangeForTesting()
{
    if (GNetworkMonitor* monitor = g_network_monitor_get_default())
        g_signal_emit_by_name(monitor, "network-changed", TRUE);
}

} // namespace tolvan
