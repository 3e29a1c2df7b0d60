// The low-level AES interface is the one that takes round keys as given, which this cipher
// needs (its round keys are not AES's schedule).
#define OPENSSL_SUPPRESS_DEPRECATED
#include "runtime/stats/CacheCipher.h"

#include <openssl/aes.h>

#include <algorithm>

namespace tolvan {
namespace {

constexpr int rounds = 10;

uint8_t times2(uint8_t b) { return uint8_t((b << 1) ^ ((b & 0x80) ? 0x1B : 0)); }

uint8_t multiply(uint8_t a, uint8_t b)
{
    uint8_t product = 0;
    for (; b; b >>= 1, a = times2(a))
        if (b & 1)
            product ^= a;
    return product;
}

// The key as AES lays out a round key: state byte (row r, column c) is block byte r + 4c,
// and this cipher combines it with key byte 4r + c.
CacheCipher::Block transposed(const CacheCipher::Block& key)
{
    CacheCipher::Block out {};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[r + 4 * c] = key[4 * r + c];
    return out;
}

CacheCipher::Block inverseMixColumns(const CacheCipher::Block& block)
{
    CacheCipher::Block out {};
    for (int c = 0; c < 4; ++c) {
        const uint8_t* a = &block[4 * c];
        for (int r = 0; r < 4; ++r)
            out[4 * c + r] = multiply(a[r], 14) ^ multiply(a[(r + 1) % 4], 11) ^ multiply(a[(r + 2) % 4], 13)
                ^ multiply(a[(r + 3) % 4], 9);
    }
    return out;
}

// Round key words are laid out as the library's own implementation keeps them (big-endian
// words in C, byte order in some assembly versions); the first round key of AES-128 is the
// key itself, so the library lays them out for us. Rounds 0 and 10 take `outer`, the others
// `inner`.
AES_KEY scheduleOf(const CacheCipher::Block& outer, const CacheCipher::Block& inner)
{
    AES_KEY outerWords {}, innerWords {}, schedule {};
    AES_set_encrypt_key(outer.data(), 128, &outerWords);
    AES_set_encrypt_key(inner.data(), 128, &innerWords);
    schedule.rounds = rounds;
    for (int round = 0; round <= rounds; ++round) {
        const AES_KEY& words = round == 0 || round == rounds ? outerWords : innerWords;
        for (int word = 0; word < 4; ++word)
            schedule.rd_key[4 * round + word] = words.rd_key[word];
    }
    return schedule;
}

AES_KEY encryptionSchedule(const CacheCipher::Block& key)
{
    const CacheCipher::Block roundKey = transposed(key);
    return scheduleOf(roundKey, roundKey);
}

// AES_decrypt runs the equivalent inverse cipher: its inner round keys carry InvMixColumns.
AES_KEY decryptionSchedule(const CacheCipher::Block& key)
{
    const CacheCipher::Block roundKey = transposed(key);
    return scheduleOf(roundKey, inverseMixColumns(roundKey));
}

template <typename Step>
std::string eachBlock(std::string_view bytes, const AES_KEY& schedule, Step step)
{
    std::string out(bytes.size() / CacheCipher::blockSize * CacheCipher::blockSize, '\0');
    for (size_t at = 0; at < out.size(); at += CacheCipher::blockSize)
        step(reinterpret_cast<const unsigned char*>(bytes.data() + at), reinterpret_cast<unsigned char*>(out.data() + at),
             &schedule);
    return out;
}

} // namespace

std::optional<CacheCipher> CacheCipher::fromKeyText(std::string_view keyText)
{
    if (keyText.size() < blockSize)
        return std::nullopt;
    Block key {};
    for (size_t i = 0; i < blockSize; ++i)
        key[i] = uint8_t(keyText[i]);
    return CacheCipher(key);
}

CacheCipher::Block CacheCipher::encryptCipherBlock(const Block& in) const
{
    const AES_KEY schedule = encryptionSchedule(key_);
    Block out {};
    AES_encrypt(in.data(), out.data(), &schedule);
    return out;
}

CacheCipher::Block CacheCipher::decryptCipherBlock(const Block& in) const
{
    const AES_KEY schedule = decryptionSchedule(key_);
    Block out {};
    AES_decrypt(in.data(), out.data(), &schedule);
    return out;
}

size_t CacheCipher::paddedLength(size_t count) { return (count + blockSize - 1) / blockSize * blockSize; }

std::string CacheCipher::cipherEncrypt(std::string_view plain) const
{
    std::string padded(plain);
    padded.resize(paddedLength(plain.size()), '\0');
    return eachBlock(padded, encryptionSchedule(key_), AES_encrypt);
}

std::string CacheCipher::cipherDecrypt(std::string_view cipher) const
{
    return eachBlock(cipher, decryptionSchedule(key_), AES_decrypt);
}

std::string CacheCipher::easyEncodeString(std::string_view plain) const
{
    const std::string cipher = cipherEncrypt(plain);
    std::string letters;
    letters.reserve(cipher.size() * 2);
    for (unsigned char b : cipher) {
        letters += char('a' + (b >> 4));
        letters += char('a' + (b & 0x0F));
    }
    return letters;
}

std::optional<std::string> CacheCipher::easyDecodeString(std::string_view letters) const
{
    if (letters.size() % (2 * blockSize) != 0)
        return std::nullopt;
    std::string cipher(letters.size() / 2, '\0');
    for (size_t i = 0; i < cipher.size(); ++i) {
        const char high = letters[2 * i], low = letters[2 * i + 1];
        if (high < 'a' || high > 'p' || low < 'a' || low > 'p')
            return std::nullopt;
        cipher[i] = char(((high - 'a') << 4) | (low - 'a'));
    }
    std::string plain = cipherDecrypt(cipher);
    plain.resize(std::min(plain.find('\0'), plain.size()));
    return plain;
}

} // namespace tolvan
