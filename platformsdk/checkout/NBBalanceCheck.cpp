/*
 * Decides whether a balance payment went through by fetching the current balance and comparing its
 * fall with the amount due. The question wraps one such request; its reply goes through the
 * comparison, and the answer is a plain yes or no.
 */
#include "platformsdk/checkout/NBBalanceCheck.h"

#include "base/RuntimeLog.h"
#include "platformsdk/checkout/NBPayAmounts.h"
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

bool NBBalanceCheck::showsCharge(const Attempt& attempt, const PlistValue& reply)
{
    // Without a successful reply and both amounts, nothing can be proved, so the answer is no.
    if (NBValue::integerValue(NBValue::get(reply, "code")) != 1 || !attempt.before || !attempt.due)
        return false;
    std::optional<NBDecimal> now = NBPayAmounts::decimalOf(NBValue::get(reply, keyOf(attempt.balance)));
    if (!now)
        return false;
    // With 100 before and 30 due, a balance of 70 gives spent 30 and beyond 0, which counts as
    // charged; 80 gives beyond -10, which doesn't.
    std::optional<NBDecimal> spent = attempt.before->minus(*now);
    std::optional<NBDecimal> beyond = spent ? spent->minus(*attempt.due) : std::nullopt;
    return beyond && !negative(*beyond);
}

NBPayPolling::Question NBBalanceCheck::question(Attempt attempt)
{
    // The closure owns the attempt, so it can be asked repeatedly.
    return [attempt = std::move(attempt)](std::function<void(bool)> answer) {
        ShareVale& share = ShareVale::sharedInstance();
        NBParameters p;
        p.set("zz", attempt.user);
        p.set("z", share.appID());
        p.set("b", share.gameID());
        p.set("bb", share.chanelid());
        EncodedRequestChannel::sharedInstance().PostCouponURL(
            kPayWaysPath, p, [answer, attempt](const PlistValue& reply) { answer(showsCharge(attempt, reply)); },
            [answer](const NBRequestError&) {
                // A failed request answers like an unchanged balance.
                runtimeLog(LogLevel::Info, "balance request failed");
                answer(false);
            });
    };
}

} // namespace tolvan
