/*
 * Converts between UTF-8 text and its 7-bit escaped form, with UTF-16 units as the step between.
 * Decoding first collects units and then checks that surrogates pair up, since the two halves of
 * one character come from two separate escapes. Both directions give nothing at all on bad input,
 * never a partial result.
 */
#include "platformsdk/community/NBEmojiString.h"

#include "base/Utf8.h"
#include "base/StringHelpers.h"

#include <glib.h>

#include <cstdio>

namespace tolvan {

namespace {

bool isHigh(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLow(char16_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

} // namespace

std::optional<std::string> NBEmojiString::emojiImage(std::string_view escaped)
{
    std::u16string units;
    for (size_t i = 0; i < escaped.size(); ++i) {
        char c = escaped[i];
        if (static_cast<unsigned char>(c) >= 0x80) {
            return std::nullopt;
        }
        if (c != '\\') {
            units.push_back(char16_t(c));
            continue;
        }
        if (i + 1 < escaped.size() && escaped[i + 1] == '\\') {
            units.push_back(u'\\');
            ++i;
            continue;
        }
        // "\u" and four hex digits.
        if (i + 6 > escaped.size() || escaped[i + 1] != 'u') {
            return std::nullopt;
        }
        int value = 0;
        for (size_t k = i + 2; k < i + 6; ++k) {
            int digit = hexDigitValue(escaped[k]);
            if (digit < 0) {
                return std::nullopt;
            }
            value = value * 16 + digit;
        }
        units.push_back(char16_t(value));
        // Five here and one from the loop step pass the six characters of the escape.
        i += 5;
    }
    // UTF-8 cannot carry a lone surrogate.
    for (size_t i = 0; i < units.size(); ++i) {
        // D83D followed by DE20 is stepped over as one pair; DE20 alone, or D83D at the end, is
        // refused.
        if (isHigh(units[i]) && i + 1 < units.size() && isLow(units[i + 1])) {
            ++i;
        } else if (isHigh(units[i]) || isLow(units[i])) {
            return std::nullopt;
        }
    }
    return utf16ToUtf8(units.data(), ptrdiff_t(units.size()));
}

std::optional<std::string> NBEmojiString::emojiText(std::string_view text)
{
    if (!g_utf8_validate(text.data(), gssize(text.size()), nullptr)) {
        return std::nullopt;
    }
    std::string out;
    for (char16_t unit : utf8ToUtf16(text.data(), ptrdiff_t(text.size()))) {
        if (unit == u'\\') {
            out += "\\\\";
        } else if (unit < 0x80) {
            out.push_back(char(unit));
        } else {
            // Room for the backslash, the "u", four digits and the terminating zero; a 16-bit unit
            // never needs a fifth digit.
            char escape[7];
            std::snprintf(escape, sizeof escape, "\\u%04X", unsigned(unit));
            out += escape;
        }
    }
    return out;
}

} // namespace tolvan
