#include "platformsdk/checkout/NBBalanceCheck.h"

#include "base/RuntimeLog.h"
#include "platformsdk/checkout/NBPayAmounts.h"
#include "platformsdk/checkout/NBPayPolling.h"
#include "platformsdk/core/EncodedRequestChannel.h"
#include "platformsdk/core/NBParameters.h"
#include "platformsdk/core/NBValue.h"
#include "platformsdk/core/ShareVale.h"

namespace tolvan {
namespace {

constexpr const char* kPayWaysPath = "PayBillion/getPayWayios";

// The pay-way reply's key of each balance.
const char* keyOf(NBBalanceCheck::Balance balance)
{
    switch (balance) {
    case NBBalanceCheck::Balance::Coins:
        return "zuv";
    case NBBalanceCheck::Balance::Voucher:
        return "djq";
    case NBBalanceCheck::Balance::StarCoins:
        return "starcoin";
    }
    return "zuv";
}

bool negative(const NBDecimal& value) { return value.text().front() == '-'; }

} // namespace

NBBalanceCheck::NBBalanceCheck() : round_(std::make_shared<unsigned>(0)) {}

NBBalanceCheck::~NBBalanceCheck() { stop(); }

bool NBBalanceCheck::showsCharge(const Attempt& attempt, const PlistValue& reply)
{
    if (NBValue::integerValue(NBValue::get(reply, "code")) != 1 || !attempt.before || !attempt.due)
        return false;
    std::optional<NBDecimal> now = NBPayAmounts::decimalOf(NBValue::get(reply, keyOf(attempt.balance)));
    if (!now)
        return false;
    std::optional<NBDecimal> spent = attempt.before->minus(*now);
    std::optional<NBDecimal> beyond = spent ? spent->minus(*attempt.due) : std::nullopt;
    return beyond && !negative(*beyond);
}

void NBBalanceCheck::start(Attempt attempt, std::function<void()> paid, std::function<void()> unconfirmed)
{
    stop();
    attempt_ = std::move(attempt);
    paid_ = std::move(paid);
    unconfirmed_ = std::move(unconfirmed);
    sent_ = 0;
    // At the pace and count of the result polling, which tests shorten.
    maxRequests_ = NBPayPolling::maxRequests();
    pending_ = 0;
    questionsDone_ = false;
    running_ = true;
    ask();
}

void NBBalanceCheck::stop()
{
    next_.cancel();
    running_ = false;
    ++*round_;
}

void NBBalanceCheck::ask()
{
    if (!running_)
        return;
    if (sent_ >= maxRequests_) {
        questionsDone_ = true;
        answered(false);
        return;
    }
    ShareVale& share = ShareVale::sharedInstance();
    NBParameters p;
    p.set("zz", attempt_.user);
    p.set("z", share.appID());
    p.set("b", share.gameID());
    p.set("bb", share.chanelid());
    ++sent_;
    ++pending_;
    std::weak_ptr<unsigned> round = round_;
    const unsigned asked = *round_;
    auto answer = [this, round, asked](bool charged) {
        auto current = round.lock();
        if (current && *current == asked) {
            --pending_;
            answered(charged);
        }
    };
    EncodedRequestChannel::sharedInstance().PostCouponURL(
        kPayWaysPath, p, [answer, attempt = attempt_](const PlistValue& reply) { answer(showsCharge(attempt, reply)); },
        [answer](const NBRequestError&) {
            runtimeLog(LogLevel::Info, "balance request failed");
            answer(false);
        });
    next_ = MainThread::postDelayed(NBPayPolling::interval(), [this, round, asked] {
        auto current = round.lock();
        if (current && *current == asked)
            ask();
    });
}

void NBBalanceCheck::answered(bool charged)
{
    if (charged) {
        stop();
        if (auto paid = std::move(paid_))
            paid();
        return;
    }
    // Unconfirmed only once the last question had its answer: a slow service may show the
    // charge in any of them.
    if (!questionsDone_ || pending_ > 0)
        return;
    stop();
    if (auto unconfirmed = std::move(unconfirmed_))
        unconfirmed();
}

} // namespace tolvan
