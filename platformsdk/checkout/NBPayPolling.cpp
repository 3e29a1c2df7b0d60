#include "platformsdk/checkout/NBPayPolling.h"

#include "base/RuntimeLog.h"
#include "platformsdk/core/EncodedRequestChannel.h"
#include "platformsdk/core/NBParameters.h"
#include "platformsdk/core/NBValue.h"
#include "platformsdk/core/ShareVale.h"

namespace tolvan {
namespace {

std::chrono::milliseconds& configuredInterval()
{
    static std::chrono::milliseconds value = NBPayPolling::kInterval;
    return value;
}

} // namespace

NBPayPolling::NBPayPolling() : round_(std::make_shared<unsigned>(0)) {}

NBPayPolling::~NBPayPolling() { pause(); }

void NBPayPolling::setInterval(std::chrono::milliseconds interval) { configuredInterval() = interval; }

std::chrono::milliseconds NBPayPolling::interval() { return configuredInterval(); }

void NBPayPolling::start(const std::string& orderNumber, std::function<void()> paid,
                         std::function<void()> unconfirmed)
{
    pause();
    orderNumber_ = orderNumber;
    paid_ = std::move(paid);
    unconfirmed_ = std::move(unconfirmed);
    sent_ = 0;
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
    if (sent_ >= kMaxRequests) {
        pause();
        auto unconfirmed = std::move(unconfirmed_);
        if (unconfirmed)
            unconfirmed();
        return;
    }
    NBParameters p;
    p.set("z", ShareVale::sharedInstance().userName());
    p.set("x", orderNumber_);
    ++sent_;
    std::weak_ptr<unsigned> round = round_;
    unsigned asked = *round_;
    EncodedRequestChannel::sharedInstance().PostCouponURL(
        kPath, p,
        [this, round, asked](const PlistValue& reply) {
            auto current = round.lock();
            if (!current || *current != asked || NBValue::integerValue(NBValue::get(reply, "z")) != 1)
                return;
            pause();
            auto paid = std::move(paid_);
            if (paid)
                paid();
        },
        [](const NBRequestError&) { runtimeLog(LogLevel::Info, "payment result request failed"); });
    next_ = MainThread::postDelayed(configuredInterval(), [this, round, asked] {
        auto current = round.lock();
        if (current && *current == asked)
            tick();
    });
}

} // namespace tolvan
