#pragma once
// The question that settles a balance payment whose answer was lost (a time-out, a connection
// dropped after the order request went out), asked of what the service holds: the account's
// balance, from the pay-way request, against the one the checkout showed when the attempt
// began. The service takes a balance payment as the request comes, so a balance that fell by
// what was due says the attempt was charged. A balance that did not fall may yet fall (the
// request may still be on its way to the service), so the question is asked at the result
// polling's pace and count (NBPayPolling); when the asking ends without the fall, the records
// could not tell, and the payment is unconfirmed. Main thread only.

#include "platform/PlistValue.h"
#include "platformsdk/checkout/NBPayPolling.h"
#include "platformsdk/ui/NBDecimal.h"

#include <optional>
#include <string>

namespace tolvan {

class NBBalanceCheck {
public:
    enum class Balance { Coins, Voucher, StarCoins };
    // What the attempt was sent with.
    struct Attempt {
        std::string user;
        Balance balance = Balance::Coins;
        // The balance the checkout showed; none when the service did not say.
        std::optional<NBDecimal> before;
        // What the request asked to be taken from it.
        std::optional<NBDecimal> due;
    };

    // Whether the pay-way reply shows the attempt charged.
    static bool showsCharge(const Attempt& attempt, const PlistValue& reply);
    // The question, for NBPayPolling.
    static NBPayPolling::Question question(Attempt attempt);
};

} // namespace tolvan
