/*
 * Chains one-shot delayed calls on the main thread: each tick queues its successor, then reports,
 * without waiting for the reply. Delayed calls and replies hold only a weak pointer to self_, so
 * they do nothing once the timer is destroyed.
 */
#include "platformsdk/ui/OnlineTimeTimer.h"

#include "platformsdk/core/NBAccountRequests.h"

namespace tolvan {

OnlineTimeTimer::OnlineTimeTimer(std::function<void()> onLimit, Reporter reporter, std::chrono::milliseconds interval)
    : onLimit_(std::move(onLimit))
    , reporter_(std::move(reporter))
    , interval_(interval)
    , self_(std::make_shared<OnlineTimeTimer*>(this))
{
    if (!reporter_) {
        reporter_ = [](std::function<void()> limitReached) {
            NBAccountRequests::doUploadUserOlineTimeBlock(
                [limitReached = std::move(limitReached)](const PlistValue&) { limitReached(); });
        };
    }
}

OnlineTimeTimer::~OnlineTimeTimer()
{
    next_.cancel();
}

void OnlineTimeTimer::start()
{
    stop();
    running_ = true;
    // The tick at the start reports nothing: the first report goes out one interval later.
    schedule();
}

void OnlineTimeTimer::stop()
{
    next_.cancel();
    running_ = false;
    // A report sent in run 1 and answered after this makes it 2 fails the comparison in tick().
    ++run_;
}

void OnlineTimeTimer::schedule()
{
    std::weak_ptr<OnlineTimeTimer*> weak = self_;
    next_ = MainThread::postDelayed(interval_, [weak] {
        if (auto self = weak.lock()) {
            (*self)->tick();
        }
    });
}

void OnlineTimeTimer::tick()
{
    if (!running_) {
        return;
    }
    std::weak_ptr<OnlineTimeTimer*> weak = self_;
    unsigned run = run_;
    // Queued before reporting, so that a limit reply arriving inside reporter_ cancels this call
    // too.
    schedule();
    reporter_([weak, run] {
        auto self = weak.lock();
        if (!self || (*self)->run_ != run) {
            return;
        }
        (*self)->stop();
        // Stopping came first, so a handler that calls start() keeps its new run.
        if ((*self)->onLimit_) {
            (*self)->onLimit_();
        }
    });
}

} // namespace tolvan
