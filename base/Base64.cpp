/*
 * Both codecs share one pair of group helpers: encodeGroup turns up to three bytes into four
 * characters, and emit turns two to four sextets back into bytes. The encoders walk the input
 * three bytes at a time; the decoders gather sextets in a pending array and hand each full group
 * to emit. They differ in how a partial group ends: base64DecodeBuffer flushes it when the text
 * runs out, base64DecodeInto only on meeting "=".
 */
#include "base/Base64.h"

#include <cstdint>
#include <cstdlib>

namespace tolvan {
namespace {

const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// 0-63 for alphabet characters, -1 for everything else.
struct DecodeTable {
    int8_t values[256];
    constexpr DecodeTable() : values()
    {
        // values() zeroes the table, and 0 is the value of 'A', so the entries must become -1
        // before the alphabet is filled in.
        for (int i = 0; i < 256; ++i)
            values[i] = -1;
        for (int i = 0; i < 64; ++i)
            values[uint8_t(alphabet[i])] = int8_t(i);
    }
};
constexpr DecodeTable decodeTable;

// The cast keeps bytes of 0x80 and up from indexing below the table where char is signed.
inline int sextet(char c) { return decodeTable.values[uint8_t(c)]; }

// Missing bytes count as zero bits and their characters become "=": the single byte 0x4D gives the
// sextets 19 and 16, and so "TQ==".
void encodeGroup(const uint8_t* in, size_t count, char* out)
{
    uint32_t word = uint32_t(in[0]) << 16;
    if (count > 1)
        word |= uint32_t(in[1]) << 8;
    if (count > 2)
        word |= in[2];
    out[0] = alphabet[(word >> 18) & 63];
    out[1] = alphabet[(word >> 12) & 63];
    out[2] = count > 1 ? alphabet[(word >> 6) & 63] : '=';
    out[3] = count > 2 ? alphabet[word & 63] : '=';
}

// Emits the k - 1 bytes of k (2 to 4) pending sextets.
size_t emit(const int* pending, int k, uint8_t* out)
{
    // Absent sextets are filled with zeros so that the shifts are the same for any k: 19 and 16
    // make 0x4D0000, of which only the top byte 0x4D is written.
    uint32_t word = 0;
    for (int i = 0; i < 4; ++i)
        word = (word << 6) | uint32_t(i < k ? pending[i] : 0);
    out[0] = uint8_t(word >> 16);
    if (k > 2)
        out[1] = uint8_t(word >> 8);
    if (k > 3)
        out[2] = uint8_t(word);
    return size_t(k - 1);
}

} // namespace

ptrdiff_t base64EncodeBuffer(const void* bytes, size_t n, char* buffer, size_t bufferSize)
{
    const auto* in = static_cast<const uint8_t*>(bytes);
    size_t written = 0;
    for (size_t i = 0; i < n; i += 3) {
        // Five, not four: the NUL needs room too, so three bytes take a buffer of 5. Groups
        // written before a -1 stay in the buffer, without a NUL.
        if (bufferSize < written + 5)
            return -1;
        encodeGroup(in + i, n - i < 3 ? n - i : 3, buffer + written);
        written += 4;
    }
    if (written < bufferSize)
        buffer[written] = '\0';
    return ptrdiff_t(written);
}

std::string base64EncodeString(const void* bytes, size_t n)
{
    std::string text((n + 2) / 3 * 4, '\0');
    const auto* in = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0, o = 0; i < n; i += 3, o += 4)
        encodeGroup(in + i, n - i < 3 ? n - i : 3, text.data() + o);
    return text;
}

ptrdiff_t base64DecodeBuffer(const char* text, size_t n, void* buffer, size_t bufferSize)
{
    auto* out = static_cast<uint8_t*>(buffer);
    size_t written = 0;
    int pending[4];
    int k = 0;
    uint8_t group[3];
    auto flush = [&](int count) -> bool {
        // A lone sextet holds six bits, too few for a byte, and is dropped without an error.
        if (count < 2)
            return true;
        // Goes through group so that the size is checked before out is written.
        size_t produced = emit(pending, count, group);
        if (written + produced > bufferSize)
            return false;
        for (size_t i = 0; i < produced; ++i)
            out[written++] = group[i];
        return true;
    };
    for (size_t i = 0; i < n; ++i) {
        int value = sextet(text[i]);
        if (value < 0)
            continue;
        pending[k++] = value;
        if (k == 4) {
            if (!flush(4))
                return -1;
            k = 0;
        }
    }
    if (!flush(k))
        return -1;
    return ptrdiff_t(written);
}

std::string base64DecodeString(const char* text, size_t n)
{
    // Rounded up to whole groups, so the decoded bytes fit: 2 characters reserve 3 bytes and yield
    // 1.
    std::string bytes((n + 3) / 4 * 3, '\0');
    ptrdiff_t written = base64DecodeBuffer(text, n, bytes.data(), bytes.size());
    bytes.resize(written < 0 ? 0 : size_t(written));
    return bytes;
}

size_t base64EncodeInto(const void* bytes, size_t n, char* buffer)
{
    const auto* in = static_cast<const uint8_t*>(bytes);
    size_t o = 0;
    for (size_t i = 0; i < n; i += 3, o += 4)
        encodeGroup(in + i, n - i < 3 ? n - i : 3, buffer + o);
    buffer[o] = '\0';
    return o;
}

size_t base64EncodeAlloc(const void* bytes, size_t n, char** out)
{
    *out = static_cast<char*>(malloc((n + 2) / 3 * 4 + 1));
    // Empty input also returns 0, but with *out set to an empty string.
    if (!*out)
        return 0;
    return base64EncodeInto(bytes, n, *out);
}

Base64DecodeResult base64DecodeInto(const char* text, size_t n, void* buffer)
{
    auto* out = static_cast<uint8_t*>(buffer);
    Base64DecodeResult result;
    int pending[4];
    int k = 0;
    for (size_t i = 0; i < n; ++i) {
        char c = text[i];
        if (c == '=') {
            if (k == 1)
                result.failed = true;
            else if (k > 1)
                result.written += emit(pending, k, out + result.written);
            return result;
        }
        int value = sextet(c);
        if (value < 0)
            continue;
        pending[k++] = value;
        if (k == 4) {
            result.written += emit(pending, 4, out + result.written);
            k = 0;
        }
    }
    return result;
}

size_t base64DecodeAlloc(const char* text, size_t n, unsigned char** out)
{
    // Room for a final partial group, which the "=" rule can emit past n / 4 * 3.
    *out = static_cast<unsigned char*>(malloc(n / 4 * 3 + 3));
    if (!*out)
        return 0;
    Base64DecodeResult result = base64DecodeInto(text, n, *out);
    // A failure also discards the groups decoded before it.
    if (result.failed) {
        free(*out);
        *out = nullptr;
        return 0;
    }
    return result.written;
}

} // namespace tolvan
