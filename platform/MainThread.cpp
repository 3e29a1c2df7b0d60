#include "platform/MainThread.h"

#include <glib.h>

#include <thread>

namespace tolvan {
namespace {

// Static initialisation runs on the thread that starts the process.
const std::thread::id mainThreadId = std::this_thread::get_id();

gboolean runOnce(gpointer data)
{
    (*static_cast<MainThread::Task*>(data))();
    return G_SOURCE_REMOVE;
}

void deleteTask(gpointer data) { delete static_cast<MainThread::Task*>(data); }

} // namespace

bool MainThread::isCurrent() { return std::this_thread::get_id() == mainThreadId; }

void MainThread::post(Task task)
{
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, runOnce, new Task(std::move(task)), deleteTask);
    g_source_attach(source, g_main_context_default());
    g_source_unref(source);
}

MainThread::Delayed& MainThread::Delayed::operator=(Delayed&& other) noexcept
{
    id_ = other.id_;
    other.id_ = 0;
    return *this;
}

void MainThread::Delayed::cancel()
{
    if (id_) {
        if (GSource* source = g_main_context_find_source_by_id(g_main_context_default(), id_))
            g_source_destroy(source);
        id_ = 0;
    }
}

MainThread::Delayed MainThread::postDelayed(std::chrono::milliseconds delay, Task task)
{
    GSource* source = g_timeout_source_new(guint(delay.count() < 0 ? 0 : delay.count()));
    g_source_set_callback(source, runOnce, new Task(std::move(task)), deleteTask);
    unsigned id = g_source_attach(source, g_main_context_default());
    g_source_unref(source);
    return Delayed(id);
}

void MainThread::runPending()
{
    while (g_main_context_iteration(g_main_context_default(), FALSE)) {
    }
}

bool MainThread::runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        // Wake at least every 10 ms so the deadline is honoured even when nothing arrives.
        GSource* tick = g_timeout_source_new(10);
        g_source_set_callback(tick, [](gpointer) { return G_SOURCE_REMOVE; }, nullptr, nullptr);
        g_source_attach(tick, g_main_context_default());
        g_main_context_iteration(g_main_context_default(), TRUE);
        g_source_destroy(tick);
        g_source_unref(tick);
    }
    return true;
}

} // namespace tolvan
