/*
 * Does money arithmetic on a 128-bit integer and a decimal scale, so 0.95 is 95 units at scale 2.
 * calculateMoney() parses both texts, subtracts or multiplies exactly, and only then rounds down
 * and prints. Bad input or an overflow found on the way comes back as an empty optional.
 */
#include "platformsdk/ui/NBDecimal.h"

#include "base/DecimalText.h"

#include <algorithm>

namespace tolvan {

namespace {

constexpr int kMaxScale = 2 * NBDecimal::kMaxDigits;

__int128 powerOfTen(int exponent)
{
    __int128 value = 1;
    for (int i = 0; i < exponent; ++i) {
        value *= 10;
    }
    return value;
}

} // namespace

std::optional<NBDecimal> NBDecimal::parse(std::string_view text)
{
    // What is a number at all is the one rule every reader of amounts shares.
    if (!isDecimalText(text)) {
        return std::nullopt;
    }
    bool negative = false;
    if (text.front() == '-' || text.front() == '+') {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    __int128 units = 0;
    int scale = 0;
    int significant = 0;
    bool point = false;
    for (char c : text) {
        if (c == '.') {
            point = true;
            continue;
        }
        // Leading zeros do not count as significant: "0.05" has one such digit, 5 units and scale
        // 2.
        if (units != 0 || c != '0') {
            ++significant;
        }
        if (significant > kMaxDigits) {
            return std::nullopt;
        }
        units = units * 10 + (c - '0');
        if (point) {
            ++scale;
        }
        // The scale needs its own limit, because zeros after the point raise it without adding
        // significant digits.
        if (scale > kMaxScale) {
            return std::nullopt;
        }
    }
    return NBDecimal(negative ? -units : units, scale);
}

std::optional<NBDecimal> NBDecimal::minus(const NBDecimal& other) const
{
    int scale = std::max(scale_, other.scale_);
    __int128 a = 0;
    __int128 b = 0;
    __int128 result = 0;
    // Both operands are brought to the larger scale before subtracting: 10 − 0.95 becomes 1000 −
    // 95 = 905 at scale 2, which is 9.05.
    if (__builtin_mul_overflow(units_, powerOfTen(scale - scale_), &a) ||
        __builtin_mul_overflow(other.units_, powerOfTen(scale - other.scale_), &b) ||
        __builtin_sub_overflow(a, b, &result)) {
        return std::nullopt;
    }
    return NBDecimal(result, scale);
}

std::optional<NBDecimal> NBDecimal::times(const NBDecimal& other) const
{
    __int128 result = 0;
    if (__builtin_mul_overflow(units_, other.units_, &result)) {
        return std::nullopt;
    }
    // Scales add up under multiplication: 10 × 0.95 is 10 × 95 = 950 at scale 0 + 2, printed as
    // "9.5".
    return NBDecimal(result, scale_ + other.scale_);
}

NBDecimal NBDecimal::roundedDown(int places) const
{
    if (scale_ <= places) {
        return *this;
    }
    __int128 divisor = powerOfTen(scale_ - places);
    __int128 quotient = units_ / divisor;
    // Integer division cuts toward zero, so a negative value with a remainder goes one lower:
    // −0.015 to 2 places is −15 / 10 = −1, then −2, which is −0.02.
    if (units_ % divisor != 0 && units_ < 0) {
        --quotient;
    }
    return NBDecimal(quotient, places);
}

std::string NBDecimal::text() const
{
    __int128 magnitude = units_ < 0 ? -units_ : units_;
    std::string digits;
    do {
        digits.insert(digits.begin(), char('0' + int(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude != 0);
    // Pads so that one digit stays before the point: 5 at scale 2 becomes "005" and splits into
    // "0" and "05".
    if (int(digits.size()) <= scale_) {
        digits.insert(0, size_t(scale_ - int(digits.size()) + 1), '0');
    }
    std::string whole = digits.substr(0, digits.size() - size_t(scale_));
    std::string fraction = digits.substr(digits.size() - size_t(scale_));
    while (!fraction.empty() && fraction.back() == '0') {
        fraction.pop_back();
    }
    std::string result = units_ < 0 ? "-" + whole : whole;
    if (!fraction.empty()) {
        result += "." + fraction;
    }
    return result;
}

std::optional<std::string> NBDecimal::calculateMoney(std::string_view money, std::string_view money1,
                                                     std::string_view way)
{
    auto a = parse(money);
    auto b = parse(money1);
    if (!a || !b) {
        return std::nullopt;
    }
    std::optional<NBDecimal> result;
    if (way == "-") {
        result = a->minus(*b);
    } else if (way == "*") {
        result = a->times(*b);
    }
    // Empty for an unknown way as well as for an overflow.
    if (!result) {
        return std::nullopt;
    }
    return result->roundedDown(2).text();
}

} // namespace tolvan
