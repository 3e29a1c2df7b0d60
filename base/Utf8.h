#pragma once
// The UTF-8/UTF-16 codec of the script string conversions. It is deliberately lenient:
// continuation bytes are not checked, stray bytes decode to their low 7 bits, and code
// points that UTF-16 cannot carry are dropped. It never reads past the given length.

#include <cstddef>
#include <cstdint>
#include <string>

namespace tolvan {

// Bytes of the sequence that `lead` starts (1 to 6).
int utf8SequenceLength(uint8_t lead);
uint32_t utf8DecodeCodePoint(const char* text);
// Writes up to 6 bytes when `buffer` is given; answers the byte count.
int utf8EncodeCodePoint(uint32_t codePoint, char* buffer);
// Sequences in `text`; a byteLength of -1 reads up to the first NUL.
size_t utf8CodePointCount(const char* text, ptrdiff_t byteLength = -1);

std::u16string utf8ToUtf16(const char* text, ptrdiff_t byteLength = -1);
// A count of -1 reads up to the first NUL unit.
std::string utf16ToUtf8(const char16_t* units, ptrdiff_t count = -1);

} // namespace tolvan
