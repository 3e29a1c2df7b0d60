#pragma once
// Exact decimal numbers for money: a signed count of units of 10^-scale. Amounts are read from
// the service's texts and never pass through binary floating point, so 10 × 0.95 is 9.5.

#include <optional>
#include <string>
#include <string_view>

namespace tolvan {

class NBDecimal {
public:
    // At most this many significant digits per operand, so a product stays exact.
    static constexpr int kMaxDigits = 19;

    // "12", "-0.95", "10.", ".5"; empty for anything else or for too many digits.
    static std::optional<NBDecimal> parse(std::string_view text);

    std::optional<NBDecimal> minus(const NBDecimal& other) const;
    std::optional<NBDecimal> times(const NBDecimal& other) const;
    // Rounded toward negative infinity to `places` decimal places.
    NBDecimal roundedDown(int places) const;
    // Plain decimal text without trailing zeros: "9.5", "10", "-0.01", "0".
    std::string text() const;

    // "-" gives money − money1, "*" gives money × money1, each rounded down to 2 places; empty
    // when either text is not a number or the way is neither.
    static std::optional<std::string> calculateMoney(std::string_view money, std::string_view money1,
                                                     std::string_view way);

private:
    NBDecimal(__int128 units, int scale) : units_(units), scale_(scale) {}

    __int128 units_ = 0;
    int scale_ = 0;
};

} // namespace tolvan
