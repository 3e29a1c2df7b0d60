#include "base/Utf8.h"

#include <cstring>

namespace tolvan {

uint32_t utf8NextCodePoint(const uint8_t* bytes, size_t length, size_t& at, bool* invalid)
{
    const uint8_t lead = bytes[at++];
    if (lead < 0x80)
        return lead;
    int needed = 0;
    uint8_t lower = 0x80, upper = 0xBF;
    uint32_t codePoint = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        needed = 1, codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        // E0 would be overlong below A0, ED a surrogate above 9F.
        needed = 2, codePoint = lead & 0x0F;
        lower = lead == 0xE0 ? 0xA0 : 0x80;
        upper = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        // F0 would be overlong below 90, F4 past U+10FFFF above 8F.
        needed = 3, codePoint = lead & 0x07;
        lower = lead == 0xF0 ? 0x90 : 0x80;
        upper = lead == 0xF4 ? 0x8F : 0xBF;
    }
    int seen = 0;
    while (seen < needed && at < length && bytes[at] >= lower && bytes[at] <= upper) {
        codePoint = (codePoint << 6) | (bytes[at] & 0x3F);
        lower = 0x80, upper = 0xBF;
        ++seen, ++at;
    }
    if (needed && seen == needed)
        return codePoint;
    // The byte that broke the sequence is not consumed: it starts the next one.
    if (invalid)
        *invalid = true;
    return 0xFFFD;
}

int utf8SequenceLength(uint8_t lead)
{
    if (lead < 0xC0 || lead >= 0xFE)
        return 1;
    if (lead < 0xE0)
        return 2;
    if (lead < 0xF0)
        return 3;
    if (lead < 0xF8)
        return 4;
    if (lead < 0xFC)
        return 5;
    return 6;
}

uint32_t utf8DecodeCodePoint(const char* text)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    int length = utf8SequenceLength(bytes[0]);
    if (length == 1)
        return bytes[0] & 0x7F;
    uint32_t value = bytes[0] & (0x7F >> length);
    for (int i = 1; i < length && bytes[i]; ++i)
        value = (value << 6) | (bytes[i] & 0x3F);
    return value;
}

int utf8EncodeCodePoint(uint32_t codePoint, char* buffer)
{
    int length;
    uint8_t lead;
    if (codePoint < 0x80) {
        length = 1, lead = 0x00;
    } else if (codePoint < 0x800) {
        length = 2, lead = 0xC0;
    } else if (codePoint < 0x10000) {
        length = 3, lead = 0xE0;
    } else if (codePoint < 0x200000) {
        length = 4, lead = 0xF0;
    } else if (codePoint < 0x4000000) {
        length = 5, lead = 0xF8;
    } else {
        length = 6, lead = 0xFC;
    }
    if (buffer) {
        for (int i = length - 1; i > 0; --i) {
            buffer[i] = char(0x80 | (codePoint & 0x3F));
            codePoint >>= 6;
        }
        buffer[0] = char(lead | codePoint);
    }
    return length;
}

size_t utf8CodePointCount(const char* text, ptrdiff_t byteLength)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    size_t count = 0;
    if (byteLength < 0) {
        size_t i = 0;
        while (bytes[i]) {
            int length = utf8SequenceLength(bytes[i]);
            ++count;
            // A NUL inside a sequence ends the text.
            int step = 1;
            while (step < length && bytes[i + step])
                ++step;
            if (step < length)
                break;
            i += size_t(length);
        }
        return count;
    }
    for (ptrdiff_t i = 0; i < byteLength; i += utf8SequenceLength(bytes[i]))
        ++count;
    return count;
}

namespace {

constexpr uint32_t kReplacement = 0xFFFD;

// A surrogate without its partner stands for nothing that UTF-8 can carry: it becomes U+FFFD.
template <typename Sink>
void forEachCodePoint(const char16_t* units, ptrdiff_t count, Sink&& codePoint)
{
    uint32_t high = 0;
    for (ptrdiff_t i = 0; count < 0 ? units[i] != 0 : i < count; ++i) {
        const uint32_t unit = units[i];
        if (unit >= 0xDC00 && unit < 0xE000 && high) {
            codePoint(0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
            high = 0;
            continue;
        }
        if (high)
            codePoint(kReplacement);
        high = 0;
        if (unit >= 0xD800 && unit < 0xDC00)
            high = unit;
        else
            codePoint(unit >= 0xDC00 && unit < 0xE000 ? kReplacement : unit);
    }
    if (high)
        codePoint(kReplacement);
}

} // namespace

void utf8ToUtf16(const char* text, size_t length, std::u16string& units)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    // No sequence gives more units than it has bytes, so one pass writes them all.
    units.resize(length);
    char16_t* out = units.data();
    size_t at = 0;
    // Before this, a block was found to hold more than ASCII.
    size_t mixedUntil = 0;
    while (at < length) {
        if (at >= mixedUntil) {
            // ASCII is widened as it is, without decoding.
            at = utf8AsciiBlocksEnd(bytes, length, at, [&](size_t from) {
                for (size_t i = 0; i < kUtf8AsciiBlock; ++i)
                    out[i] = bytes[from + i];
                out += kUtf8AsciiBlock;
            });
            mixedUntil = at + kUtf8AsciiBlock;
            if (at == length)
                break;
        }
        if (bytes[at] < 0x80) {
            *out++ = bytes[at++];
            continue;
        }
        uint32_t value = utf8NextCodePoint(bytes, length, at);
        if (value < 0x10000) {
            *out++ = char16_t(value);
        } else {
            value -= 0x10000;
            *out++ = char16_t(0xD800 | (value >> 10));
            *out++ = char16_t(0xDC00 | (value & 0x3FF));
        }
    }
    units.resize(size_t(out - units.data()));
}

std::u16string utf8ToUtf16(const char* text, ptrdiff_t byteLength)
{
    std::u16string units;
    utf8ToUtf16(text, byteLength >= 0 ? size_t(byteLength) : strlen(text), units);
    return units;
}

std::string utf16ToUtf8(const char16_t* units, ptrdiff_t count)
{
    size_t size = 0;
    forEachCodePoint(units, count, [&](uint32_t cp) { size += size_t(utf8EncodeCodePoint(cp, nullptr)); });
    std::string text(size, '\0');
    char* out = text.data();
    forEachCodePoint(units, count, [&](uint32_t cp) { out += utf8EncodeCodePoint(cp, out); });
    return text;
}

} // namespace tolvan
