/*
 * Computes the checkout's amounts and labels on NBDecimal values, so no sum passes through binary
 * floating point. Texts are parsed, calculated, rounded and turned back into text. Upward and
 * half-up rounding are both built from roundedDown by changing the sign or adding a half. When
 * parsing or arithmetic fails, the amounts due become "0", while coins and wholeYuanUp return no
 * value.
 */
#include "platformsdk/checkout/NBPayAmounts.h"

#include <charconv>
#include <cmath>

namespace tolvan {
namespace {

const NBDecimal& zero()
{
    static const NBDecimal value = *NBDecimal::parse("0");
    return value;
}

bool isNegative(const NBDecimal& value) { return value.text().front() == '-'; }

NBDecimal negated(const NBDecimal& value) { return zero().minus(value).value_or(zero()); }

// Toward positive infinity.
NBDecimal roundedUp(const NBDecimal& value, int places) { return negated(negated(value).roundedDown(places)); }

// Halves move away from zero: -2.5 at 0 places is mirrored to 2.5, becomes 3 and returns as -3.
NBDecimal roundedHalfUp(const NBDecimal& value, int places)
{
    if (isNegative(value))
        return negated(roundedHalfUp(negated(value), places));
    // Half a unit of the last kept place: for 2 places it is 0.005, so 1.235 becomes 1.240 and is
    // cut to 1.24.
    std::string half = places > 0 ? "0." + std::string(size_t(places), '0') + "5" : "0.5";
    auto sum = value.minus(negated(*NBDecimal::parse(half)));
    return sum ? sum->roundedDown(places) : value.roundedDown(places);
}

std::string notBelowZero(const std::optional<std::string>& text)
{
    if (!text)
        return "0";
    auto value = NBDecimal::parse(*text);
    return !value || isNegative(*value) ? "0" : *text;
}

} // namespace

std::optional<NBDecimal> NBPayAmounts::decimalOf(const PlistValue& value)
{
    if (value.isString())
        return NBDecimal::parse(*value.string());
    if (value.type() == PlistValue::Type::Integer)
        return NBDecimal::parse(std::to_string(value.toInteger()));
    if (value.type() == PlistValue::Type::Real) {
        double real = value.toReal();
        if (!std::isfinite(real))
            return std::nullopt;
        // The shortest text that reads back as the same number: 0.95 stays 0.95.
        char text[400];
        // Fixed notation keeps exponents out of the text; even the smallest doubles need fewer
        // than 330 characters, so the buffer holds them.
        auto result = std::to_chars(text, text + sizeof text, real, std::chars_format::fixed);
        if (result.ec != std::errc())
            return std::nullopt;
        return NBDecimal::parse(std::string_view(text, size_t(result.ptr - text)));
    }
    return std::nullopt;
}

std::string NBPayAmounts::afterCoupon(const std::string& money, const std::string& couponMoney)
{
    return notBelowZero(NBDecimal::calculateMoney(money, couponMoney, "-"));
}

std::string NBPayAmounts::due(const std::string& base, const NBDecimal& discount)
{
    auto b = NBDecimal::parse(base);
    if (!b)
        return "0";
    // For example, 99.99 × 0.95 is 94.9905, which gives "94.99".
    auto product = b->times(discount);
    return notBelowZero(product ? std::optional(product->roundedDown(2).text()) : std::nullopt);
}

std::optional<std::string> NBPayAmounts::coins(const std::string& yuan)
{
    auto value = NBDecimal::parse(yuan);
    auto ten = NBDecimal::parse("10");
    auto product = value ? value->times(*ten) : std::nullopt;
    if (!product)
        return std::nullopt;
    // 1.23 yuan makes 12.3, negated and rounded down to -13, then negated back to 13 coins.
    return roundedUp(*product, 0).text();
}

std::optional<std::string> NBPayAmounts::wholeYuanUp(const std::string& yuan)
{
    auto value = NBDecimal::parse(yuan);
    if (!value)
        return std::nullopt;
    return roundedUp(*value, 0).text();
}

std::string NBPayAmounts::fixed(const NBDecimal& value, int places)
{
    std::string text = roundedHalfUp(value, places).text();
    if (places <= 0)
        return text;
    size_t point = text.find('.');
    size_t have = point == std::string::npos ? 0 : text.size() - point - 1;
    if (point == std::string::npos)
        text += '.';
    // The rounded text must have at most `places` decimals, or this unsigned subtraction would
    // wrap. With 2 places, "9" gains a point and two zeros: "9.00".
    text.append(size_t(places) - have, '0');
    return text;
}

std::string NBPayAmounts::discountLabel(const NBDecimal& discount)
{
    auto tenths = discount.times(*NBDecimal::parse("10"));
    // If the multiplication fails, the unscaled discount is shown.
    return "（" + fixed(tenths.value_or(discount), 1) + "折）";
}

std::string NBPayAmounts::subsidyLabel(const NBDecimal& billionDiscount)
{
    auto off = NBDecimal::parse("1")->minus(billionDiscount);
    // 0.855 leaves 0.145, so 14.5 percent, shown as 15.
    auto percent = off ? off->times(*NBDecimal::parse("100")) : std::nullopt;
    return "优惠" + fixed(percent.value_or(zero()), 0) + "%";
}

} // namespace tolvan
