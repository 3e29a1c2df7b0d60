/*
 * Encrypts request text and decrypts reply text with XXTEA, carrying the cipher bytes as Base64. A
 * request is framed to whole words with its length at the end, encrypted, then encoded; a reply
 * takes the same steps backwards. The pointer functions return a size or -1, and a null output
 * asks for the size needed. The string functions turn failure into an empty string.
 */
#include "channel/PayloadCipher.h"

#include "channel/PVConfigureManager.h"
#include "platform/BuildSettings.h"

#include <array>
#include <cstring>
#include <vector>

namespace tolvan {
namespace {

constexpr uint32_t delta = 0x9e3779b9;
constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Least significant byte first, whatever the host's byte order, so both ends agree on the words:
// bytes 01 02 00 00 load as 0x0201.
uint32_t loadWord(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

void storeWord(uint8_t* p, uint32_t word)
{
    p[0] = uint8_t(word);
    p[1] = uint8_t(word >> 8);
    p[2] = uint8_t(word >> 16);
    p[3] = uint8_t(word >> 24);
}

std::array<uint32_t, 4> keyWords(const uint8_t* key, size_t keyLength)
{
    // Shorter keys are filled up with zero bytes and only the first 16 bytes of longer ones count.
    uint8_t bytes[16] = {};
    std::memcpy(bytes, key, keyLength < 16 ? keyLength : 16);
    return {loadWord(bytes), loadWord(bytes + 4), loadWord(bytes + 8), loadWord(bytes + 12)};
}

// The XXTEA mixing step. Encryption adds its value and decryption subtracts it, so both must call
// it with identical arguments.
uint32_t mx(uint32_t sum, uint32_t y, uint32_t z, size_t p, uint32_t e, const std::array<uint32_t, 4>& k)
{
    return (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (k[(p & 3) ^ e] ^ z));
}

void encryptWords(std::vector<uint32_t>& v, const std::array<uint32_t, 4>& k)
{
    size_t n = v.size();
    // Short messages get more rounds: 2 words take 6 + 26 = 32, and more than 52 words take 6. The
    // algorithm needs at least two words, which runCipher ensures.
    uint32_t rounds = 6 + 52 / uint32_t(n);
    uint32_t sum = 0;
    uint32_t z = v[n - 1];
    while (rounds-- > 0) {
        sum += delta;
        uint32_t e = (sum >> 2) & 3;
        size_t p = 0;
        for (; p < n - 1; ++p) {
            uint32_t y = v[p + 1];
            // z is the left neighbour as just updated, y the right one not yet updated; decryption
            // depends on this order.
            z = v[p] += mx(sum, y, z, p, e, k);
        }
        // The last word wraps round to the first, which this round has already changed.
        uint32_t y = v[0];
        z = v[n - 1] += mx(sum, y, z, p, e, k);
    }
}

void decryptWords(std::vector<uint32_t>& v, const std::array<uint32_t, 4>& k)
{
    size_t n = v.size();
    uint32_t rounds = 6 + 52 / uint32_t(n);
    // Starts from the sum encryption ended with, wrapping modulo 2^32 in the same way, and walks
    // the rounds and words in reverse.
    uint32_t sum = rounds * delta;
    uint32_t y = v[0];
    while (rounds-- > 0) {
        uint32_t e = (sum >> 2) & 3;
        size_t p = n - 1;
        for (; p > 0; --p) {
            uint32_t z = v[p - 1];
            y = v[p] -= mx(sum, y, z, p, e, k);
        }
        uint32_t z = v[n - 1];
        y = v[0] -= mx(sum, y, z, p, e, k);
        sum -= delta;
    }
}

// Shared by both directions: whole words in, whole words out.
ptrdiff_t runCipher(bool encrypt, const uint8_t* input, size_t length, const uint8_t* key, size_t keyLength,
                    uint8_t* output, size_t capacity)
{
    if (length % 4 != 0 || length < 8 || !input || !key || keyLength == 0)
        return -1;
    // A size query still has to pass the length and key checks above.
    if (!output)
        return ptrdiff_t(length);
    if (capacity < length)
        return -1;
    // The input is copied before anything is written, so input and output may be the same buffer.
    std::vector<uint32_t> words(length / 4);
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = loadWord(input + 4 * i);
    auto k = keyWords(key, keyLength);
    if (encrypt)
        encryptWords(words, k);
    else
        decryptWords(words, k);
    for (size_t i = 0; i < words.size(); ++i)
        storeWord(output + 4 * i, words[i]);
    return ptrdiff_t(length);
}

int8_t alphabetIndex(char c)
{
    size_t at = alphabet.find(c);
    return at == std::string_view::npos ? -1 : int8_t(at);
}

} // namespace

std::string payloadKey(int choice)
{
    // Only 0 selects the app key; any other choice takes the build setting.
    if (choice == 0)
        return PVConfigureManager::defaultManager().appKey();
    return BuildSettings::get("ChannelSecondPayloadKey");
}

ptrdiff_t xxteaEncrypt(const uint8_t* input, size_t length, const uint8_t* key, size_t keyLength,
                       uint8_t* output, size_t capacity)
{
    // Callers frame their text first; a ragged tail is refused rather than padded here.
    return runCipher(true, input, length, key, keyLength, output, capacity);
}

ptrdiff_t xxteaDecrypt(const uint8_t* input, size_t length, const uint8_t* key, size_t keyLength,
                       uint8_t* output, size_t capacity)
{
    return runCipher(false, input, length, key, keyLength, output, capacity);
}

ptrdiff_t xxteaEncryptFramed(const uint8_t* input, size_t length, const uint8_t* key, size_t keyLength,
                             uint8_t* output, size_t capacity)
{
    // The upper limit keeps the length within the signed 32-bit trailer and the rounding below
    // from overflowing.
    if (length == 0 || length > size_t(INT32_MAX) - 8 || !key || keyLength == 0)
        return -1;
    // Rounded up to whole words plus one for the length: 5 bytes give 8 + 4 = 12, and 1 byte gives
    // 8, the least the cipher accepts.
    size_t framed = (length + 3) / 4 * 4 + 4;
    if (!output)
        return ptrdiff_t(framed);
    if (capacity < framed)
        return -1;
    std::vector<uint8_t> plain(framed, 0);
    std::memcpy(plain.data(), input, length);
    storeWord(plain.data() + framed - 4, uint32_t(int32_t(length)));
    return xxteaEncrypt(plain.data(), framed, key, keyLength, output, capacity);
}

ptrdiff_t xxteaDecryptFramed(const uint8_t* input, size_t length, const uint8_t* key, size_t keyLength,
                             uint8_t* output, size_t capacity)
{
    // The text length is known only after decrypting, so this answers the full cipher size, which
    // is enough room.
    if (!output)
        return xxteaDecrypt(input, length, key, keyLength, nullptr, 0);
    if (xxteaDecrypt(input, length, key, keyLength, output, capacity) < 0)
        return -1;
    int32_t textLength = int32_t(loadWord(output + length - 4));
    // A 12-byte cipher holds at most 8 bytes of text; a larger or negative length is refused,
    // though output has been written by then.
    if (textLength < 0 || size_t(textLength) > length - 4)
        return -1;
    return textLength;
}

std::string encryptPayload(std::string_view text, std::string_view key)
{
    auto in = reinterpret_cast<const uint8_t*>(text.data());
    auto k = reinterpret_cast<const uint8_t*>(key.data());
    ptrdiff_t size = xxteaEncryptFramed(in, text.size(), k, key.size(), nullptr, 0);
    // Empty text ends here too, because the framed function refuses length 0.
    if (size <= 0)
        return {};
    std::string out(size_t(size), '\0');
    if (xxteaEncryptFramed(in, text.size(), k, key.size(), reinterpret_cast<uint8_t*>(out.data()), out.size()) < 0)
        return {};
    return out;
}

std::string decryptPayload(std::string_view cipher, std::string_view key)
{
    std::string out(cipher.size(), '\0');
    ptrdiff_t textLength = xxteaDecryptFramed(reinterpret_cast<const uint8_t*>(cipher.data()), cipher.size(),
                                              reinterpret_cast<const uint8_t*>(key.data()), key.size(),
                                              reinterpret_cast<uint8_t*>(out.data()), out.size());
    if (textLength <= 0)
        return {};
    // Cuts off the padding and the length word.
    out.resize(size_t(textLength));
    return out;
}

std::string encryptPayload(std::string_view text, int keyChoice) { return encryptPayload(text, payloadKey(keyChoice)); }
std::string decryptPayload(std::string_view cipher, int keyChoice) { return decryptPayload(cipher, payloadKey(keyChoice)); }

std::string encodeRequestBody(std::string_view text, std::string_view key)
{
    std::string cipher = encryptPayload(text, key);
    return base64Encode(cipher.data(), cipher.size());
}

std::string decodeReplyBody(std::string_view body, std::string_view key)
{
    std::string cipher = base64Decode(body);
    if (cipher.empty())
        return {};
    return decryptPayload(cipher, key);
}

std::string encodeRequestBody(std::string_view text, int keyChoice) { return encodeRequestBody(text, payloadKey(keyChoice)); }
std::string decodeReplyBody(std::string_view body, int keyChoice) { return decodeReplyBody(body, payloadKey(keyChoice)); }

std::string base64Encode(const void* bytes, size_t length)
{
    auto in = static_cast<const uint8_t*>(bytes);
    std::string out;
    out.reserve((length + 2) / 3 * 4);
    for (size_t i = 0; i < length; i += 3) {
        // The final group may hold one or two bytes; "=" fills the places they leave, so one byte
        // gives two characters and "==".
        size_t chunk = length - i < 3 ? length - i : 3;
        uint32_t group = uint32_t(in[i]) << 16;
        if (chunk > 1)
            group |= uint32_t(in[i + 1]) << 8;
        if (chunk > 2)
            group |= in[i + 2];
        out += alphabet[(group >> 18) & 63];
        out += alphabet[(group >> 12) & 63];
        out += chunk > 1 ? alphabet[(group >> 6) & 63] : '=';
        out += chunk > 2 ? alphabet[group & 63] : '=';
    }
    return out;
}

std::string base64Decode(std::string_view text)
{
    std::string out;
    out.reserve(text.size() / 4 * 3 + 2);
    uint32_t group = 0;
    int count = 0;
    for (char c : text) {
        int8_t index = alphabetIndex(c);
        if (index < 0)
            break; // "=" and every character outside the alphabet end the text
        group = group << 6 | uint32_t(index);
        if (++count == 4) {
            out += char(group >> 16);
            out += char(group >> 8);
            out += char(group);
            group = 0;
            count = 0;
        }
    }
    // Two left-over characters carry 12 bits, one byte and 4 spare; three carry 18, two bytes and
    // 2 spare. A single one is too short for a byte and is dropped.
    if (count == 2) {
        out += char(group >> 4);
    } else if (count == 3) {
        out += char(group >> 10);
        out += char(group >> 2);
    }
    return out;
}

} // namespace tolvan
