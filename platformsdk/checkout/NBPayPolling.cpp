/*
 * Repeats one yes-or-no question on a timer until a yes arrives or the questions run out. tick()
 * sends a question and schedules the next tick without waiting for the reply, so several may be
 * out at once. Replies reach answered(), which ends the round on a yes; settleWhenAnswered() ends
 * it when the last outstanding reply is a no. Replies and timers carry their round's number and do
 * nothing once it has changed.
 */
#include "platformsdk/checkout/NBPayPolling.h"

#include "base/RuntimeLog.h"
#include "platformsdk/core/EncodedRequestChannel.h"
#include "platformsdk/core/NBParameters.h"
#include "platformsdk/core/NBValue.h"

namespace tolvan {
namespace {

// Read at each tick, so a change also reaches a running polling; the request limit is read once,
// in start().
std::chrono::milliseconds& configuredInterval()
{
    static std::chrono::milliseconds value = NBPayPolling::kInterval;
    return value;
}

int& configuredMaxRequests()
{
    static int value = NBPayPolling::kMaxRequests;
    return value;
}

} // namespace

NBPayPolling::NBPayPolling() : round_(std::make_shared<unsigned>(0)) {}

NBPayPolling::~NBPayPolling() { pause(); }

void NBPayPolling::setInterval(std::chrono::milliseconds interval) { configuredInterval() = interval; }

std::chrono::milliseconds NBPayPolling::interval() { return configuredInterval(); }

void NBPayPolling::setMaxRequests(int count) { configuredMaxRequests() = count; }

void NBPayPolling::start(const std::string& orderNumber, const std::string& user, std::function<void()> paid,
                         std::function<void()> unconfirmed)
{
    start(orderQuestion(orderNumber, user), std::move(paid), std::move(unconfirmed));
}

void NBPayPolling::start(Question question, std::function<void()> paid, std::function<void()> unconfirmed)
{
    // Opens a new round first, so late replies of the old one cannot lower the fresh pending_
    // count.
    pause();
    question_ = std::move(question);
    paid_ = std::move(paid);
    unconfirmed_ = std::move(unconfirmed);
    sent_ = 0;
    maxRequests_ = configuredMaxRequests();
    pending_ = 0;
    questionsDone_ = false;
    running_ = true;
    tick();
}

NBPayPolling::Question NBPayPolling::orderQuestion(const std::string& orderNumber, const std::string& user)
{
    return [orderNumber, user](std::function<void(bool)> answer) {
        NBParameters p;
        p.set("z", user);
        p.set("x", orderNumber);
        EncodedRequestChannel::sharedInstance().PostCouponURL(
            kPath, p,
            [answer](const PlistValue& reply) { answer(NBValue::integerValue(NBValue::get(reply, "z")) == 1); },
            [answer](const NBRequestError&) {
                // A failure must answer too, or pending_ would never reach zero and unconfirmed_
                // would never run.
                runtimeLog(LogLevel::Info, "payment result request failed");
                answer(false);
            });
    };
}

void NBPayPolling::pause()
{
    next_.cancel();
    running_ = false;
    ++*round_;
}

void NBPayPolling::tick()
{
    if (!running_)
        return;
    // With 31 requests 2000 ms apart, questions go out from 0 to 60 s, and the tick at 62 s ends
    // the asking.
    if (sent_ >= maxRequests_) {
        questionsDone_ = true;
        settleWhenAnswered();
        return;
    }
    // Counted before asking, since a question may answer from inside the call.
    ++sent_;
    ++pending_;
    std::weak_ptr<unsigned> round = round_;
    unsigned asked = *round_;
    // Replies of an earlier round, or after a pause, belong to nobody.
    question_([this, round, asked](bool paid) {
        auto current = round.lock();
        if (current && *current == asked)
            answered(paid);
    });
    next_ = MainThread::postDelayed(configuredInterval(), [this, round, asked] {
        auto current = round.lock();
        if (current && *current == asked)
            tick();
    });
}

void NBPayPolling::answered(bool paid)
{
    --pending_;
    if (paid) {
        // Ended first, so further replies are dropped; the callback is moved out because it may
        // call start(), which fills paid_ again.
        pause();
        auto confirmed = std::move(paid_);
        if (confirmed)
            confirmed();
        return;
    }
    if (questionsDone_)
        settleWhenAnswered();
}

void NBPayPolling::settleWhenAnswered()
{
    // With two replies out, the first no leaves pending_ at 1 and stops here; the second ends the
    // round.
    if (pending_ > 0)
        return;
    pause();
    auto unconfirmed = std::move(unconfirmed_);
    if (unconfirmed)
        unconfirmed();
}

} // namespace tolvan
