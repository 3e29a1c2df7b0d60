#pragma once
// The UTF-8/UTF-16 codec of the script string conversions. It decodes as browsers do: each
// invalid sequence (a stray byte, a sequence cut short, an overlong form, an encoded surrogate,
// a code point past U+10FFFF) becomes one U+FFFD, by the Encoding Standard's rule of maximal
// subparts, and a lone surrogate of UTF-16 is encoded as U+FFFD. So two different texts never
// come out as one, and no invalid byte turns into ASCII. It never reads past the given length.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace tolvan {

// ASCII, most of any text, is looked at this many bytes at a time.
constexpr size_t kUtf8AsciiBlock = 16;

// Where the ASCII from bytes[at] ends, looked at a block at a time: at the first block that
// holds another byte, or where less than a block is left. `block(from)` is called for each
// block of ASCII passed, as it is passed. The bytes from the end are the caller's to read one
// by one, up to a block's worth before a new run of blocks is worth looking for.
template <typename Block>
size_t utf8AsciiBlocksEnd(const uint8_t* bytes, size_t length, size_t at, Block&& block)
{
    uint64_t words[2];
    static_assert(sizeof words == kUtf8AsciiBlock);
    while (at + kUtf8AsciiBlock <= length) {
        std::memcpy(words, bytes + at, kUtf8AsciiBlock);
        if ((words[0] | words[1]) & 0x8080808080808080u)
            break;
        block(at);
        at += kUtf8AsciiBlock;
    }
    return at;
}

// The code point of the sequence at bytes[at] (at < length), or U+FFFD for the maximal
// invalid subpart there; moves `at` past what it consumed. `invalid` is set on a replacement.
uint32_t utf8NextCodePoint(const uint8_t* bytes, size_t length, size_t& at, bool* invalid = nullptr);

// Bytes of the sequence that `lead` starts (1 to 6).
int utf8SequenceLength(uint8_t lead);
uint32_t utf8DecodeCodePoint(const char* text);
// Writes up to 6 bytes when `buffer` is given; answers the byte count.
int utf8EncodeCodePoint(uint32_t codePoint, char* buffer);
// Sequences in `text`; a byteLength of -1 reads up to the first NUL.
size_t utf8CodePointCount(const char* text, ptrdiff_t byteLength = -1);

std::u16string utf8ToUtf16(const char* text, ptrdiff_t byteLength = -1);
// The same into `units`, whose memory a caller may keep from one text to the next.
void utf8ToUtf16(const char* text, size_t length, std::u16string& units);
// A count of -1 reads up to the first NUL unit.
std::string utf16ToUtf8(const char16_t* units, ptrdiff_t count = -1);

} // namespace tolvan
