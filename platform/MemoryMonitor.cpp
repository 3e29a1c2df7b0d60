/*
 * Turns GIO's low-memory-warning signal into the application's memory-warning notification. The
 * constructor connects a handler, the handler filters by level and queues the post on the main
 * thread, and the destructor undoes the connection.
 */
#include "platform/MemoryMonitor.h"

#include "platform/ApplicationState.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"

#include <gio/gio.h>

namespace tolvan {
namespace {

void onLowMemoryWarning(GMemoryMonitor*, GMemoryMonitorWarningLevel level, gpointer)
{
    if (level >= G_MEMORY_MONITOR_WARNING_LEVEL_LOW)
        MemoryMonitor::postMemoryWarning();
}

} // namespace

MemoryMonitor::MemoryMonitor()
{
    GMemoryMonitor* monitor = g_memory_monitor_dup_default();
    if (!monitor)
        return;
    monitor_ = monitor;
    handler_ = g_signal_connect(monitor, "low-memory-warning", G_CALLBACK(onLowMemoryWarning), nullptr);
}

MemoryMonitor::~MemoryMonitor()
{
    if (!monitor_)
        return;
    // Disconnecting needs a live monitor, so the reference taken in the constructor is given up
    // last.
    g_signal_handler_disconnect(monitor_, handler_);
    g_object_unref(monitor_);
}

void MemoryMonitor::postMemoryWarning()
{
    MainThread::post([] { NotificationCenter::defaultCenter().post(kApplicationDidReceiveMemoryWarningNotification); });
}

} // namespace tolvan
