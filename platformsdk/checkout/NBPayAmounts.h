#pragma once
// The checkout's money texts, all in exact decimals: the amount due after coupon and
// discount, platform coins (10 per yuan), whole yuan for the balance pay ways, and the labels
// the page shows. Amounts that the service charges in whole units are rounded up, never down,
// as the service rounds them.

#include "platform/PlistValue.h"
#include "platformsdk/ui/NBDecimal.h"

#include <optional>
#include <string>

namespace tolvan {

class NBPayAmounts {
public:
    // A reply value as an exact decimal: a text as written, a number by its shortest form.
    static std::optional<NBDecimal> decimalOf(const PlistValue& value);

    // `money` less the coupon, rounded down to 0.01; "0" when it falls below nothing.
    static std::string afterCoupon(const std::string& money, const std::string& couponMoney);
    // The amount due: `base` × `discount` rounded down to 0.01, "0" when below nothing.
    static std::string due(const std::string& base, const NBDecimal& discount);

    // Platform coins for an amount in yuan: × 10, rounded up to a whole coin.
    static std::optional<std::string> coins(const std::string& yuan);
    // Whole yuan, rounded up.
    static std::optional<std::string> wholeYuanUp(const std::string& yuan);

    // `value` rounded half up to `places` decimals with exactly that many digits after the
    // point ("%.Nf" of an exact number).
    static std::string fixed(const NBDecimal& value, int places);
    // "（9.5折）" for 0.95.
    static std::string discountLabel(const NBDecimal& discount);
    // "优惠20%" for 0.8.
    static std::string subsidyLabel(const NBDecimal& billionDiscount);
};

} // namespace tolvan
