/*
 * Runs tasks from any thread on the main thread through GLib's default main context. Plain posts
 * share one queue that a single source empties in order, while delayed and idle tasks each get a
 * source of their own that owns a heap copy of the task. Nothing runs until the main thread
 * iterates the context, in its usual loop or through runPending and runUntil.
 */
#include "platform/MainThread.h"

#include <glib.h>

#include <algorithm>
#include <deque>
#include <mutex>
#include <thread>

namespace tolvan {
namespace {

// Static initialisation runs on the thread that starts the process.
const std::thread::id mainThreadId = std::this_thread::get_id();

// Tasks cross threads under this lock rather than through GLib's own wake-up, so the
// hand-over is visible to the thread sanitizer as well as correct.
std::mutex& handoffMutex()
{
    static auto* mutex = new std::mutex;
    return *mutex;
}

struct PostQueue {
    std::deque<MainThread::Task> tasks;
    // True from the moment a post attaches the drain source until that source takes the queue.
    bool drainScheduled = false;
};

PostQueue& postQueue()
{
    static auto* queue = new PostQueue;
    return *queue;
}

// Takes the whole batch under the lock and runs it unlocked, so a task may post again without
// deadlock. If A and B are queued and A posts C, B still runs first and C waits for a new drain.
gboolean drainPosts(gpointer)
{
    std::deque<MainThread::Task> tasks;
    {
        std::lock_guard lock(handoffMutex());
        tasks.swap(postQueue().tasks);
        postQueue().drainScheduled = false;
    }
    for (auto& task : tasks)
        task();
    return G_SOURCE_REMOVE;
}

// Moves the task out and runs it unlocked; the emptied object stays with the source until
// deleteTask frees it.
gboolean runTaskOnce(gpointer data)
{
    MainThread::Task task;
    {
        std::lock_guard lock(handoffMutex());
        task = std::move(*static_cast<MainThread::Task*>(data));
    }
    task();
    return G_SOURCE_REMOVE;
}

// GLib calls this when the source goes away, after a run as well as after a cancel.
void deleteTask(gpointer data)
{
    std::lock_guard lock(handoffMutex());
    delete static_cast<MainThread::Task*>(data);
}

} // namespace

bool MainThread::isCurrent() { return std::this_thread::get_id() == mainThreadId; }

void MainThread::post(Task task)
{
    {
        std::lock_guard lock(handoffMutex());
        postQueue().tasks.push_back(std::move(task));
        // A drain still to come will take this task too: three posts before the loop turns attach
        // one source.
        if (postQueue().drainScheduled)
            return;
        postQueue().drainScheduled = true;
    }
    GSource* source = g_idle_source_new();
    // Idle sources start at a lower priority; this one puts posts level with timers.
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, drainPosts, nullptr, nullptr);
    g_source_attach(source, g_main_context_default());
    g_source_unref(source);
}

MainThread::Delayed& MainThread::Delayed::operator=(Delayed&& other) noexcept
{
    id_ = other.id_;
    // Leaves one handle in charge of the timer, so cancelling the moved-from one does nothing.
    other.id_ = 0;
    return *this;
}

void MainThread::Delayed::cancel()
{
    if (id_) {
        // A timer that has fired is no longer found, so a late cancel is harmless.
        if (GSource* source = g_main_context_find_source_by_id(g_main_context_default(), id_))
            g_source_destroy(source);
        id_ = 0;
    }
}

MainThread::Delayed MainThread::postDelayed(std::chrono::milliseconds delay, Task task)
{
    Task* data;
    {
        std::lock_guard lock(handoffMutex());
        data = new Task(std::move(task));
    }
    // A negative delay counts as 0 and runs on a coming turn of the loop, not inside this call.
    GSource* source = g_timeout_source_new(guint(delay.count() < 0 ? 0 : delay.count()));
    g_source_set_callback(source, runTaskOnce, data, deleteTask);
    unsigned id = g_source_attach(source, g_main_context_default());
    g_source_unref(source);
    return Delayed(id);
}

// Runs only when no source of higher priority is ready, so posts and due timers go first.
void MainThread::postIdle(Task task)
{
    Task* data;
    {
        std::lock_guard lock(handoffMutex());
        data = new Task(std::move(task));
    }
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT_IDLE);
    g_source_set_callback(source, runTaskOnce, data, deleteTask);
    g_source_attach(source, g_main_context_default());
    g_source_unref(source);
}

// Does not wait for new events, but work that tasks queue for at once is run too.
void MainThread::runPending()
{
    while (g_main_context_iteration(g_main_context_default(), FALSE)) {
    }
}

bool MainThread::runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The condition is asked before the deadline, so a timeout of 0 still returns true if it
    // already holds.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        // Wake by the deadline, and at least every 10 ms, so that `done` is asked again even
        // when nothing arrives.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // With 25 ms left the tick is 10 ms; with 0.3 ms left, rounding up gives 1 ms rather than
        // a busy loop.
        GSource* tick = g_timeout_source_new(guint(std::clamp<long long>(left.count(), 1, 10)));
        g_source_set_callback(tick, [](gpointer) { return G_SOURCE_REMOVE; }, nullptr, nullptr);
        g_source_attach(tick, g_main_context_default());
        g_main_context_iteration(g_main_context_default(), TRUE);
        // Another source may have ended the wait, so the tick is removed before the next round
        // adds its own.
        g_source_destroy(tick);
        g_source_unref(tick);
    }
    return true;
}

} // namespace tolvan
