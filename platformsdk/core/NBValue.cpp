/*
 * Reads loosely typed reply values without reporting errors: a missing key, an unfit type or
 * unreadable text comes back as null, 0, false or an empty text. Integers in text go through
 * leadingInteger, while boolValue scans the text itself, because it also accepts letters.
 */
#include "platformsdk/core/NBValue.h"

#include <cmath>
#include <limits>

namespace tolvan {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

} // namespace

PlistValue NBValue::get(const PlistValue& dic, std::string_view key)
{
    const PlistValue* found = dic.find(key);
    return found ? *found : PlistValue();
}

int64_t NBValue::leadingInteger(std::string_view text)
{
    // Takes blanks, one sign and digits, and ignores what follows: " -42abc" gives -42 and "abc"
    // gives 0.
    size_t i = 0;
    while (i < text.size() && isSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // Accumulated as a negative number so that the minimum fits.
    int64_t value = 0;
    const int64_t min = std::numeric_limits<int64_t>::min();
    bool overflow = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        int digit = text[i] - '0';
        // Tested before the step so that the multiplication cannot overflow: with digit 8 the
        // bound is -922337203685477580, which still reaches the minimum exactly, and with digit 9
        // it is one higher.
        if (value < (min + digit) / 10) {
            overflow = true;
            break;
        }
        value = value * 10 - digit;
    }
    if (overflow)
        return negative ? min : std::numeric_limits<int64_t>::max();
    if (negative)
        return value;
    // The minimum has no positive counterpart, so "9223372036854775808" becomes the maximum.
    return value == min ? std::numeric_limits<int64_t>::max() : -value;
}

int64_t NBValue::integerValue(const PlistValue& value)
{
    switch (value.type()) {
    case PlistValue::Type::Bool:
    case PlistValue::Type::Integer:
        return value.toInteger();
    case PlistValue::Type::Real: {
        double real = value.toReal();
        if (std::isnan(real))
            return 0;
        // The limits come before the cast, which is undefined outside the range; inside it, 1.9
        // gives 1 and -1.9 gives -1.
        if (real >= 9.2233720368547758e18)
            return std::numeric_limits<int64_t>::max();
        if (real <= -9.2233720368547758e18)
            return std::numeric_limits<int64_t>::min();
        return int64_t(real);
    }
    case PlistValue::Type::String:
        return leadingInteger(*value.string());
    default:
        return 0;
    }
}

bool NBValue::boolValue(const PlistValue& value)
{
    if (value.isNumber())
        return value.toReal() != 0;
    const std::string* text = value.string();
    if (!text)
        return false;
    size_t i = 0;
    while (i < text->size() && isSpace((*text)[i]))
        ++i;
    if (i < text->size() && ((*text)[i] == '+' || (*text)[i] == '-'))
        ++i;
    // Leading zeros decide nothing by themselves: "007" is true, while "0" and "0.5" are false.
    while (i < text->size() && (*text)[i] == '0')
        ++i;
    if (i >= text->size())
        return false;
    char c = (*text)[i];
    return (c >= '1' && c <= '9') || c == 'Y' || c == 'y' || c == 'T' || c == 't';
}

std::string NBValue::textValue(const PlistValue& value)
{
    if (value.isString() || value.isNumber())
        return value.toString();
    return {};
}

} // namespace tolvan
