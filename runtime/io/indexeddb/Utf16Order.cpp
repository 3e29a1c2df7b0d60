#include "runtime/io/indexeddb/Utf16Order.h"

#include <cstdint>

namespace tolvan {
namespace {

// The code point at `at` and how many bytes it took; a stray or cut byte counts as itself.
char32_t nextCodePoint(std::string_view text, size_t& at)
{
    const auto byte = [&](size_t i) { return uint8_t(text[i]); };
    const uint8_t lead = byte(at);
    size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (at + length > text.size())
        length = 1;
    char32_t point = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i)
        point = (point << 6) | (byte(at + i) & 0x3F);
    at += length;
    return point;
}

// The first UTF-16 unit of a code point: its lead surrogate past U+FFFF.
char32_t firstUnit(char32_t point) { return point < 0x10000 ? point : 0xD800 + ((point - 0x10000) >> 10); }

} // namespace

int compareInUtf16Order(std::string_view first, std::string_view second)
{
    size_t a = 0;
    size_t b = 0;
    while (a < first.size() && b < second.size()) {
        const char32_t x = nextCodePoint(first, a);
        const char32_t y = nextCodePoint(second, b);
        if (x == y)
            continue;
        const char32_t unitX = firstUnit(x);
        const char32_t unitY = firstUnit(y);
        // Equal lead surrogates: the trail units order as the code points do.
        if (unitX == unitY)
            return x < y ? -1 : 1;
        return unitX < unitY ? -1 : 1;
    }
    if (a < first.size())
        return 1;
    return b < second.size() ? -1 : 0;
}

} // namespace tolvan
