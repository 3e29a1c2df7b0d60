/*
 * Encodes byte by byte, so a character of several UTF-8 bytes becomes several escapes; the
 * decision for a byte looks ahead only at a "%".
 */
#include "base/PercentEncoding.h"

#include <cctype>
#include <cstring>

namespace tolvan {
namespace {

bool isHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

bool kept(std::string_view text, size_t i, PercentKeep keep)
{
    const unsigned char c = text[i];
    // strchr also finds the terminating NUL, so without the test of c a NUL byte would be kept.
    if (std::isalnum(c) || (c && std::strchr("-._~", c)))
        return true;
    if (keep == PercentKeep::Unreserved)
        return false;
    // "%20" stays, while "100%" becomes "100%25".
    if (c == '%')
        return i + 2 < text.size() && isHexDigit(text[i + 1]) && isHexDigit(text[i + 2]);
    return c && std::strchr("!$&'()*+,;=:@/?[]", c);
}

} // namespace

std::string percentEncode(std::string_view text, PercentKeep keep)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = text[i];
        if (kept(text, i, keep)) {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

} // namespace tolvan
