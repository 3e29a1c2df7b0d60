#pragma once
// Two base64 codecs with the standard alphabet and "=" padding. They differ in decoding:
// the first (tolvan_native.btoa/atob) skips everything outside the alphabet, "=" included;
// the second (image data URLs) stops at "=" and fails on a lone pending character.

#include <cstddef>
#include <string>

namespace tolvan {

// First codec. The buffer forms answer the count written, or -1 when it does not fit.
ptrdiff_t base64EncodeBuffer(const void* bytes, size_t n, char* buffer, size_t bufferSize);
std::string base64EncodeString(const void* bytes, size_t n);
ptrdiff_t base64DecodeBuffer(const char* text, size_t n, void* buffer, size_t bufferSize);
std::string base64DecodeString(const char* text, size_t n);

// Second codec. `buffer` must hold (n + 2) / 3 * 4 + 1 bytes; the text is NUL-terminated.
size_t base64EncodeInto(const void* bytes, size_t n, char* buffer);
// Allocates with malloc; answers the length and sets *out (null when allocation failed).
size_t base64EncodeAlloc(const void* bytes, size_t n, char** out);

struct Base64DecodeResult {
    bool failed = false;
    size_t written = 0;
};
// `buffer` must hold n / 4 * 3 + 3 bytes.
Base64DecodeResult base64DecodeInto(const char* text, size_t n, void* buffer);
// Allocates n / 4 * 3 + 3 bytes with malloc; on failure *out is null and the length 0.
size_t base64DecodeAlloc(const char* text, size_t n, unsigned char** out);

} // namespace tolvan
