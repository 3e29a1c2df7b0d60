/*
 * Checks the cache cipher and the report encryption against outside implementations, so that a
 * mistake made alike in both directions cannot pass unnoticed. Cipher results are compared with a
 * reference program, RSA blocks are decrypted by the openssl command, and hexadecimal and Base64
 * texts are compared with fixed rows. The remaining tests feed in short keys, damaged text and
 * unsuitable certificates and expect no value.
 */
#include "runtime/stats/CacheCipher.h"
#include "runtime/stats/CryptoUtil.h"
#include "support/StatsTestSupport.h"
#include "tools/testing/ShellCommand.h"
#include "tools/testing/TempHome.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

using namespace tolvan;
using namespace tolvan::test;

namespace {

// Dereferences without a check, so statsCacheKey must have at least 16 bytes.
CacheCipher testCipher() { return *CacheCipher::fromKeyText(statsCacheKey); }

// Repeatable test data: the same count and seed give the same bytes. Seed 7 starts with (0 + 77 +
// 1) % 255 + 1 = 79, then 116. 37 shares no factor with 255, so values repeat only after 255
// bytes.
std::string bytesOf(size_t count, unsigned seed)
{
    std::string bytes(count, '\0');
    for (size_t i = 0; i < count; ++i)
        bytes[i] = char((i * 37 + seed * 11 + 1) % 255 + 1); // never zero: the text form ends at one
    return bytes;
}

} // namespace

// The reference implementation is written apart from the client, from the cipher's
// description; the blocks include an all-zero one and one of all 0xFF.
TEST(CacheCipher, BlocksMatchTheReferenceAndInvert)
{
    const CacheCipher cipher = testCipher();
    const std::vector<std::string> blocks = {std::string(32, '0'), std::string(32, 'f'),
                                             "00112233445566778899aabbccddeeff", toHex(bytesOf(16, 3))};
    const std::vector<std::string> reference = referenceCipher("block", statsCacheKey, blocks);
    // Stops the test here, since the loop indexes `reference` by the position in `blocks`.
    ASSERT_EQ(reference.size(), blocks.size());
    for (size_t i = 0; i < blocks.size(); ++i) {
        CacheCipher::Block block {};
        // Two hexadecimal digits make one byte, so the 32 characters fill the 16 bytes of a block.
        for (size_t at = 0; at < 16; ++at)
            block[at] = uint8_t(std::stoi(blocks[i].substr(2 * at, 2), nullptr, 16));
        const CacheCipher::Block encrypted = cipher.encryptCipherBlock(block);
        EXPECT_EQ(toHex(std::string(encrypted.begin(), encrypted.end())), reference[i]) << blocks[i];
        // The inverse is checked on the client's own output; together with the line above it ties
        // decryption to the reference as well.
        EXPECT_EQ(cipher.decryptCipherBlock(encrypted), block) << blocks[i];
    }
}

TEST(CacheCipher, LetterTextMatchesTheReferenceBothWays)
{
    const CacheCipher cipher = testCipher();
    struct Row {
        size_t bytes;
        size_t letters;
    };
    // Sizes around the block edge. Plain text is filled up to whole 16-byte blocks and each byte
    // becomes two letters: 17 bytes fill 32 and give 64 letters, 100 fill 112 and give 224.
    // Exactly 16 bytes add no extra block.
    const Row rows[] = {{0, 0}, {1, 32}, {15, 32}, {16, 32}, {17, 64}, {100, 224}};
    std::vector<std::string> plains, texts;
    for (const Row& row : rows) {
        plains.push_back(bytesOf(row.bytes, unsigned(row.bytes)));
        texts.push_back(cipher.easyEncodeString(plains.back()));
        EXPECT_EQ(texts.back().size(), row.letters) << row.bytes;
        // Sixteen letters are the whole alphabet, one for each value of half a byte.
        EXPECT_EQ(texts.back().find_first_not_of("abcdefghijklmnop"), std::string::npos) << texts.back();
        EXPECT_EQ(cipher.easyDecodeString(texts.back()), plains.back()) << row.bytes;
    }
    std::vector<std::string> plainHex;
    for (const std::string& plain : plains)
        plainHex.push_back(toHex(plain));
    // Whole lists are compared, so the reference must answer in the order of the rows. Its input
    // and output are hexadecimal where the plain bytes are concerned, because those are not
    // printable text.
    EXPECT_EQ(referenceCipher("encode", statsCacheKey, plainHex), texts);
    EXPECT_EQ(referenceCipher("decode", statsCacheKey, texts), plainHex);
    // UTF-8 text goes through byte for byte.
    const std::string text = "2026.12.14-12:00:00|2026.12.14-12:01:00|函数|x";
    EXPECT_EQ(cipher.easyDecodeString(cipher.easyEncodeString(text)), text);
}

TEST(CacheCipher, KeyIsTheFirstSixteenBytes)
{
    // This text has 15 characters, one too few.
    EXPECT_FALSE(CacheCipher::fromKeyText("fifteen-letters"));
    // `a` and `b` agree in their first 16 letters and differ after them; `c` differs from `a` in
    // the first letter alone.
    const auto a = CacheCipher::fromKeyText("abcdefghijklmnopqrstuvwxyz");
    const auto b = CacheCipher::fromKeyText("abcdefghijklmnopZZZ");
    const auto c = CacheCipher::fromKeyText("bbcdefghijklmnopqrstuvwxyz");
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->easyEncodeString("same"), b->easyEncodeString("same"));
    EXPECT_NE(a->easyEncodeString("same"), c->easyEncodeString("same"));
}

TEST(CacheCipher, ForeignTextDecodesToNothing)
{
    const CacheCipher cipher = testCipher();
    const std::string good = cipher.easyEncodeString("abc");
    // Empty text is valid and decodes to empty text, which is not the same as no value.
    EXPECT_EQ(cipher.easyDecodeString(""), "");
    // In order: an odd number of letters, whole pairs but only 15 bytes, one letter too many, a
    // letter just past "p", capitals, and a zero byte at the full length of 32.
    for (const std::string& foreign : {good.substr(0, 31), good.substr(0, 30), good + "a", std::string(32, 'q'),
                                       std::string(32, 'A'), good.substr(0, 31) + std::string(1, '\0')}) {
        EXPECT_FALSE(cipher.easyDecodeString(foreign)) << foreign;
    }
    EXPECT_EQ(CacheCipher::paddedLength(0), 0u);
    EXPECT_EQ(CacheCipher::paddedLength(16), 16u);
    EXPECT_EQ(CacheCipher::paddedLength(17), 32u);
}

TEST(CryptoUtil, HexTextToBytes)
{
    struct Row {
        const char* hex;
        std::string bytes;
    };
    // The expected zero bytes are built by count, because a literal "\0" would convert to an empty
    // string. "abc" shows the unpaired last character being dropped.
    const Row rows[] = {
        {"", ""},
        {"0aFf", std::string("\x0a\xff", 2)},
        {"abc", "\xab"},
        {"1g", "\x01"},
        {"g1", std::string(1, '\0')},
        {"00", std::string(1, '\0')},
    };
    for (const Row& row : rows)
        EXPECT_EQ(CryptoUtil::hexStringToByteArray(row.hex), row.bytes) << row.hex;
}

TEST(CryptoUtil, Base64WithTheUrlSafeAlphabetKeepsPadding)
{
    // The bits of these three bytes regroup into 62, 63, 62, 63, the two values whose characters
    // differ between the alphabets: "+/+/" becomes "-_-_".
    EXPECT_EQ(CryptoUtil::encodeBase64("\xfb\xff\xbf"), "-_-_");
    EXPECT_EQ(CryptoUtil::encodeBase64("\xfb\xff"), "-_8=");
    EXPECT_EQ(CryptoUtil::encodeBase64("a"), "YQ==");
    EXPECT_EQ(CryptoUtil::encodeBase64(""), "");
    EXPECT_EQ(CryptoUtil::encodeUrl("a+b/c+"), "a-b_c-");
}

// Each 128-byte block of the output is decrypted by the openssl command line with the
// certificate's private key; joined they give the input back.
TEST(CryptoUtil, RsaEncryptionIsReadByOpenSsl)
{
    TempHome home;
    const StatsKeyPair keys(home.path());
    struct Row {
        size_t bytes;
        size_t encrypted;
    };
    // A 128-byte block carries up to 128 - 11 = 117 bytes. So 117 bytes fit one block, 118 need a
    // second, and 300 split into 117, 117 and 66 for three blocks, 384 bytes.
    for (const Row& row : {Row {0, 0}, Row {1, 128}, Row {117, 128}, Row {118, 256}, Row {300, 384}}) {
        const std::string plain = bytesOf(row.bytes, 7);
        const std::optional<std::string> encrypted = CryptoUtil::rsaPublicEncrypt(plain, keys.certificate);
        ASSERT_TRUE(encrypted) << row.bytes;
        ASSERT_EQ(encrypted->size(), row.encrypted) << row.bytes;
        std::string decrypted;
        for (size_t at = 0; at < encrypted->size(); at += 128) {
            const std::string blockPath = home.file("block");
            // The temporary stream is closed at the end of this statement, so the block is on disk
            // before openssl reads it.
            std::ofstream(blockPath, std::ios::binary) << encrypted->substr(at, 128);
            const ShellCommand run = ShellCommand::run("openssl pkeyutl -decrypt -pkeyopt rsa_padding_mode:pkcs1 -inkey '"
                                                       + keys.keyPath + "' -in '" + blockPath + "'");
            ASSERT_EQ(run.status, 0) << row.bytes;
            decrypted += run.out;
        }
        EXPECT_EQ(decrypted, plain) << row.bytes;
    }
    // PKCS#1 v1.5 encryption is randomised: the same input never gives the same blocks.
    EXPECT_NE(CryptoUtil::rsaPublicEncrypt("same", keys.certificate), CryptoUtil::rsaPublicEncrypt("same", keys.certificate));
}

TEST(CryptoUtil, NoRsaKeyNoResult)
{
    TempHome home;
    // A well-formed certificate with an elliptic-curve key: it parses, and the key type is what
    // gets it refused.
    const StatsKeyPair ec(home.path(), "ec -pkeyopt ec_paramgen_curve:prime256v1");
    EXPECT_FALSE(CryptoUtil::rsaPublicEncrypt("report", ec.certificate));
    const StatsKeyPair rsa(home.path());
    // Half of the DER bytes: the parser runs out of input, so no certificate results.
    EXPECT_FALSE(CryptoUtil::rsaPublicEncrypt("report", rsa.certificate.substr(0, rsa.certificate.size() / 2)));
    EXPECT_FALSE(CryptoUtil::rsaPublicEncrypt("report", ""));
    EXPECT_FALSE(CryptoUtil::rsaPublicEncrypt("report", "not a certificate"));
}
