#include "base/Utf8.h"

namespace tolvan {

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

// Runs `unit` for each UTF-16 code unit of the text; the two passes of utf8ToUtf16 share it.
template <typename Sink>
void forEachUtf16Unit(const uint8_t* bytes, ptrdiff_t byteLength, Sink&& unit)
{
    const bool bounded = byteLength >= 0;
    ptrdiff_t i = 0;
    for (;;) {
        if (bounded ? i >= byteLength : bytes[i] == 0)
            return;
        int length = utf8SequenceLength(bytes[i]);
        if (length == 1) {
            unit(char16_t(bytes[i] & 0x7F));
            ++i;
            continue;
        }
        if (bounded && i + length > byteLength)
            return;
        uint32_t value = bytes[i] & (0x7F >> length);
        int used = 1;
        while (used < length && bytes[i + used]) {
            value = (value << 6) | (bytes[i + used] & 0x3F);
            ++used;
        }
        i += used;
        if (value >= 0xD800 && value < 0xE000)
            continue;
        if (value < 0x10000) {
            unit(char16_t(value));
        } else if (value < 0x110000) {
            value -= 0x10000;
            unit(char16_t(0xD800 | (value >> 10)));
            unit(char16_t(0xDC00 | (value & 0x3FF)));
        }
    }
}

template <typename Sink>
void forEachCodePoint(const char16_t* units, ptrdiff_t count, Sink&& codePoint)
{
    uint32_t high = 0;
    for (ptrdiff_t i = 0; count < 0 ? units[i] != 0 : i < count; ++i) {
        uint32_t unit = units[i];
        if (unit >= 0xD800 && unit < 0xDC00) {
            high = unit; // a high surrogate waits for its partner; a second one replaces it
            continue;
        }
        if (unit >= 0xDC00 && unit < 0xE000 && high) {
            codePoint(0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
            high = 0;
            continue;
        }
        high = 0;
        codePoint(unit);
    }
}

} // namespace

std::u16string utf8ToUtf16(const char* text, ptrdiff_t byteLength)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    size_t count = 0;
    forEachUtf16Unit(bytes, byteLength, [&](char16_t) { ++count; });
    std::u16string units;
    units.reserve(count);
    forEachUtf16Unit(bytes, byteLength, [&](char16_t unit) { units.push_back(unit); });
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
