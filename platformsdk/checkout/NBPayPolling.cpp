#include "platformsdk/checkout/NBPayPolling.h"

#include "base/RuntimeLog.h"
#include "platformsdk/core/EncodedRequestChannel.h"
#include "platformsdk/core/NBParameters.h"
#include "platformsdk/core/NBValue.h"

namespace tolvan {
namespace {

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

int NBPayPolling::maxRequests() { return configuredMaxRequests(); }

void NBPayPolling::start(const std::string& orderNumber, const std::string& user, std::function<void()> paid,
                         std::function<void()> unconfirmed)
{
    pause();
    orderNumber_ = orderNumber;
    user_ = user;
    paid_ = std::move(paid);
    unconfirmed_ = std::move(unconfirmed);
    sent_ = 0;
    maxRequests_ = configuredMaxRequests();
    pending_ = 0;
    questionsDone_ = false;
    running_ = true;
    tick();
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
    if (sent_ >= maxRequests_) {
        questionsDone_ = true;
        settleWhenAnswered();
        return;
    }
    NBParameters p;
    p.set("z", user_);
    p.set("x", orderNumber_);
    ++sent_;
    ++pending_;
    std::weak_ptr<unsigned> round = round_;
    unsigned asked = *round_;
    // Replies of an earlier round, or after a pause, belong to nobody.
    auto answer = [this, round, asked](bool paid) {
        auto current = round.lock();
        if (current && *current == asked)
            answered(paid);
    };
    EncodedRequestChannel::sharedInstance().PostCouponURL(
        kPath, p,
        [answer](const PlistValue& reply) { answer(NBValue::integerValue(NBValue::get(reply, "z")) == 1); },
        [answer](const NBRequestError&) {
            runtimeLog(LogLevel::Info, "payment result request failed");
            answer(false);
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
    if (pending_ > 0)
        return;
    pause();
    auto unconfirmed = std::move(unconfirmed_);
    if (unconfirmed)
        unconfirmed();
}

} // namespace tolvan
