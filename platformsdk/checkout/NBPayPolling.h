#pragma once
// Asks the service whether one order is paid: at once, then every interval, at most 31 times,
// stopping at the first answer that it is. An answer that it is not, and a request that gets
// no answer, change nothing: the next question goes out on time. The question names the
// order, so a payment of the same player for another order never counts for this one.
// Dropping the polling stops it, and replies that arrive after that are ignored. Main thread
// only.

#include "platform/MainThread.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace tolvan {

class NBPayPolling {
public:
    static constexpr const char* kPath = "Pay/getUserSuccess";
    static constexpr int kMaxRequests = 31;
    static constexpr std::chrono::milliseconds kInterval {2000};

    NBPayPolling();
    ~NBPayPolling();
    NBPayPolling(const NBPayPolling&) = delete;
    NBPayPolling& operator=(const NBPayPolling&) = delete;

    // Starts afresh (a running polling stops first); `paid` runs once, on the confirmation;
    // `unconfirmed`, when given, once the last question went unconfirmed.
    void start(const std::string& orderNumber, std::function<void()> paid, std::function<void()> unconfirmed = nullptr);
    void pause();
    bool isRunning() const { return running_; }
    int requestsSent() const { return sent_; }

    // The time between questions for every polling made later; tests shorten it.
    static void setInterval(std::chrono::milliseconds interval);
    static std::chrono::milliseconds interval();

private:
    void tick();

    std::string orderNumber_;
    std::function<void()> paid_;
    std::function<void()> unconfirmed_;
    MainThread::Delayed next_;
    int sent_ = 0;
    bool running_ = false;
    // Bumped by every start and pause, so replies of an earlier round are dropped.
    std::shared_ptr<unsigned> round_;
};

} // namespace tolvan
