#include "base/FrameTasks.h"

#include "base/RuntimeLog.h"

#include <chrono>
#include <exception>
#include <mutex>
#include <vector>

namespace tolvan {
namespace {

struct FrameQueue {
    std::mutex lock;
    bool open = false;
    std::vector<FrameTask> tasks;
};

// Never freed: outlives every pool and every thread that may still post.
FrameQueue& frameQueue()
{
    static auto* queue = new FrameQueue;
    return *queue;
}

} // namespace

void postFrameTask(FrameTask task)
{
    if (!task)
        return;
    FrameQueue& queue = frameQueue();
    std::lock_guard guard(queue.lock);
    if (!queue.open)
        return;
    queue.tasks.push_back(std::move(task));
}

void runFrameTasks()
{
    using Clock = std::chrono::steady_clock;
    // A monotonic clock: a wall-clock step must not stretch or cut the budget.
    const auto start = Clock::now();
    FrameQueue& queue = frameQueue();
    for (;;) {
        std::vector<FrameTask> batch;
        {
            std::lock_guard guard(queue.lock);
            batch.swap(queue.tasks);
        }
        if (batch.empty())
            return;
        for (auto& task : batch) {
            try {
                task();
            } catch (const std::exception& error) {
                runtimeLog(LogLevel::Error, "main-thread task failed: %s", error.what());
            } catch (...) {
                runtimeLog(LogLevel::Error, "main-thread task failed");
            }
        }
        batch.clear();
        const auto spent = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
        if (spent.count() > kFrameTaskBudgetMicros)
            return;
    }
}

void openFrameTasks()
{
    FrameQueue& queue = frameQueue();
    std::lock_guard guard(queue.lock);
    queue.open = true;
}

void closeFrameTasks()
{
    std::vector<FrameTask> dropped;
    {
        FrameQueue& queue = frameQueue();
        std::lock_guard guard(queue.lock);
        queue.open = false;
        dropped.swap(queue.tasks);
    }
    // Dropped tasks are destroyed outside the lock: their captures may post again.
}

} // namespace tolvan
