/*
 * Runs queued callables one at a time on a thread that each queue owns. async() appends under the
 * mutex and wakes run(), which takes items from the front until the destructor sets the stop flag
 * and joins.
 */
#include "channel/ChannelWorkQueue.h"

#include "base/RuntimeLog.h"

#include <exception>

namespace tolvan {

ChannelWorkQueue& ChannelWorkQueue::session()
{
    static ChannelWorkQueue queue;
    return queue;
}

ChannelWorkQueue& ChannelWorkQueue::background()
{
    static ChannelWorkQueue queue;
    return queue;
}

// The thread member is declared last, so the mutex, condition variable and deque already exist
// when run() starts.
ChannelWorkQueue::ChannelWorkQueue() : thread_([this] { run(); }) {}

ChannelWorkQueue::~ChannelWorkQueue()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        work_.clear();
    }
    wake_.notify_all();
    thread_.join();
}

void ChannelWorkQueue::async(Work work)
{
    {
        std::lock_guard lock(mutex_);
        work_.push_back(std::move(work));
    }
    wake_.notify_one();
}

void ChannelWorkQueue::run()
{
    for (;;) {
        Work work;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !work_.empty(); });
            if (stopping_)
                return;
            // Moved out so that it runs after the lock is released; work may then call async()
            // without deadlocking.
            work = std::move(work_.front());
            work_.pop_front();
        }
        // Nothing may escape this thread.
        try {
            work();
        } catch (const std::exception& error) {
            runtimeLog(LogLevel::Error, "channel work failed: %s", error.what());
        } catch (...) {
            runtimeLog(LogLevel::Error, "channel work failed");
        }
    }
}

} // namespace tolvan
