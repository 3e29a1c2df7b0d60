#pragma once
// The logged-in player's online-time report: every interval (120 s) after the start the
// service hears that the player is still on; when it answers that a minor's daily time is
// used up, the reports stop and the limit handler runs once. Main thread only.

#include "platform/MainThread.h"

#include <chrono>
#include <functional>
#include <memory>

namespace tolvan {

class OnlineTimeTimer {
public:
    static constexpr std::chrono::seconds kInterval{120};

    // Sends one report; calls `limitReached` only when the service says the limit is reached.
    using Reporter = std::function<void(std::function<void()> limitReached)>;

    // The reporter defaults to the service's online-time request.
    OnlineTimeTimer(std::function<void()> onLimit, Reporter reporter = {},
                    std::chrono::milliseconds interval = kInterval);
    ~OnlineTimeTimer();
    OnlineTimeTimer(const OnlineTimeTimer&) = delete;
    OnlineTimeTimer& operator=(const OnlineTimeTimer&) = delete;

    // Starts afresh: a timer already running is stopped first, so two never report at once.
    void start();
    void stop();
    bool isRunning() const { return running_; }

private:
    void schedule();
    void tick();

    std::function<void()> onLimit_;
    Reporter reporter_;
    std::chrono::milliseconds interval_;
    MainThread::Delayed next_;
    bool running_ = false;
    // Raised by every start and stop; a reply of an earlier run changes nothing.
    unsigned run_ = 0;
    std::shared_ptr<OnlineTimeTimer*> self_;
};

} // namespace tolvan
