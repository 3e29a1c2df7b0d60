#pragma once
// The statistics cache file's cipher: a 16-byte block cipher made of the AES rounds with one
// 16-byte key in all eleven key additions (no key schedule) and the key bytes laid in row
// by row, in ECB over zero-padded text, and the letter-pair text the file stores ("a" plus
// each half-byte, so only "a" to "p" occur). It hides the cache from casual reading, nothing
// more, and serves that file alone. ECB is the only mode built: nothing uses another.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvan {

class CacheCipher {
public:
    static constexpr size_t blockSize = 16;
    using Block = std::array<uint8_t, blockSize>;

    // The first 16 bytes of `keyText` are the key; none for a shorter text.
    static std::optional<CacheCipher> fromKeyText(std::string_view keyText);

    Block encryptCipherBlock(const Block& in) const;
    Block decryptCipherBlock(const Block& in) const;

    // `count` rounded up to whole blocks (0 for 0).
    static size_t paddedLength(size_t count);
    // ECB over the bytes padded with zero bytes to whole blocks.
    std::string cipherEncrypt(std::string_view plain) const;
    // ECB over the whole blocks; a trailing partial block is left out. The plain bytes keep
    // their zero padding.
    std::string cipherDecrypt(std::string_view cipher) const;

    // The letter-pair text of the ciphertext: 2 x the padded length letters.
    std::string easyEncodeString(std::string_view plain) const;
    // The plain text up to its first zero byte; none when `letters` is not this cipher's
    // text (a letter outside "a" to "p", or not whole blocks), so a foreign file never
    // decodes to noise.
    std::optional<std::string> easyDecodeString(std::string_view letters) const;

private:
    explicit CacheCipher(const Block& key) : key_(key) {}
    Block key_ {};
};

} // namespace tolvan
