/*
 * Checks how a text becomes a request body and how a reply body is read back: zero bytes fill the
 * text to whole 4-byte words, a length word follows, the frame is enciphered with XXTEA and the
 * result written as Base64. The tests take this path whole, then with damaged input, then one
 * layer at a time, and last against a separately written cipher in the test server. The decoder
 * reports failure as an empty text, so that is what the damaged cases expect.
 */
#include "channel/PayloadCipher.h"
#include "support/ChannelTestServer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tolvan;

namespace {

// Must stay 16 bytes long, since the raw cipher calls below pass 16 as its size.
const std::string key = test::channelTestKey;

// The binary sample is built with its length, as it starts with a zero byte. The generated ones
// repeat a letter picked by length: 2 gives CC, 3 gives DDD.
std::vector<std::string> sampleTexts()
{
    std::vector<std::string> texts = {
        "a",
        "abcd",
        "abcde",
        "{\"cmd\":1001}",
        "héllo wörld — 登录失败，重试",
        std::string("\0\x01\x02\xff", 4),
    };
    // Lengths around the cipher's word and the smallest frames.
    for (size_t length : {2, 3, 7, 8, 9, 11, 12, 13, 15, 16, 17, 31, 32, 33, 1000})
        texts.push_back(std::string(length, char('A' + length % 26)));
    return texts;
}

} // namespace

TEST(PayloadCipherTest, FramesTextsAsTheWireDescribes)
{
    // framed is the cipher size in bytes, bodyLength the Base64 size; of bodyEnd only its being
    // empty or not is used.
    struct Case {
        std::string text;
        size_t framed;
        size_t bodyLength;
        std::string bodyEnd;
    };
    const std::vector<Case> cases = {
        {"a", 8, 12, "="},        // 1 byte, 3 zero bytes, length word; one "=" of padding
        {"abcd", 8, 12, "="},     // no zero fill
        {"abcde", 12, 16, ""},    // 12 bytes: no Base64 padding at all
        {"abcdefgh", 12, 16, ""},
    };
    for (const auto& c : cases) {
        std::string cipher = encryptPayload(c.text, key);
        EXPECT_EQ(cipher.size(), c.framed) << c.text;
        std::string body = encodeRequestBody(c.text, key);
        EXPECT_EQ(body.size(), c.bodyLength) << c.text;
        EXPECT_EQ(body.find('='), c.bodyEnd.empty() ? std::string::npos : body.size() - 1) << body;
        EXPECT_EQ(decodeReplyBody(body, key), c.text);
        // No random element: the same text and key give the same body.
        EXPECT_EQ(encodeRequestBody(c.text, key), body);
    }
    // Anchors from the published cipher's reference loop over the same frames.
    EXPECT_EQ(encodeRequestBody("a", key), "GmwjUhwTaCY=");
    EXPECT_EQ(encodeRequestBody("abcde", key), "v3ggrWaG6JfjURvE");
    // An empty text is not framed: a lone length word would be one word, and XXTEA needs two.
    EXPECT_EQ(encodeRequestBody("", key), "");
    EXPECT_EQ(encodeRequestBody("abc", ""), "") << "no key, no body";
    EXPECT_EQ(decodeReplyBody(encodeRequestBody("abc", key), ""), "");
}

TEST(PayloadCipherTest, DamagedRepliesReadAsEmpty)
{
    std::string body = encodeRequestBody("{\"result\":0}", key);
    EXPECT_EQ(decodeReplyBody(body + "\n", key), "{\"result\":0}") << "a trailing line break is the end";
    // The four characters before the break decode to 3 bytes, which is not a whole word.
    EXPECT_EQ(decodeReplyBody(body.substr(0, 4) + "\n" + body.substr(4), key), "") << "cut short by a break";
    EXPECT_EQ(decodeReplyBody("", key), "");
    EXPECT_EQ(decodeReplyBody("QUJD", key), "") << "3 bytes: not whole words";
    EXPECT_EQ(decodeReplyBody(base64Encode("abcd", 4), key), "") << "shorter than a frame";

    // Length words the frame cannot hold, enciphered with a valid cipher.
    auto withLengthWord = [&](int32_t length) {
        // A hand-made frame: 8 text bytes, then the length, lowest byte first. The cast to
        // unsigned turns -1 into four 0xff bytes.
        uint8_t plain[12] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
        for (int i = 0; i < 4; ++i)
            plain[8 + i] = uint8_t(uint32_t(length) >> (8 * i));
        uint8_t cipher[12];
        EXPECT_EQ(xxteaEncrypt(plain, 12, reinterpret_cast<const uint8_t*>(key.data()), 16, cipher, 12), 12);
        return base64Encode(cipher, 12);
    };
    EXPECT_EQ(decodeReplyBody(withLengthWord(8), key), "abcdefgh") << "a length of total minus 4 is whole";
    EXPECT_EQ(decodeReplyBody(withLengthWord(9), key), "");
    EXPECT_EQ(decodeReplyBody(withLengthWord(-1), key), "");
    // Zero would mean an empty text, which is never framed.
    EXPECT_EQ(decodeReplyBody(withLengthWord(0), key), "");
}

TEST(PayloadCipherTest, RawCipherSizesAndRefusals)
{
    const auto* k = reinterpret_cast<const uint8_t*>(key.data());
    uint8_t in[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    uint8_t out[16];
    // A null output buffer asks only for the size.
    EXPECT_EQ(xxteaEncrypt(in, 16, k, 16, nullptr, 0), 16);
    EXPECT_EQ(xxteaEncrypt(in, 6, k, 16, out, 16), -1) << "not whole words";
    EXPECT_EQ(xxteaEncrypt(in, 16, k, 16, out, 8), -1) << "short buffer";
    EXPECT_EQ(xxteaEncryptFramed(in, 5, k, 16, nullptr, 0), 12);
    EXPECT_EQ(xxteaEncryptFramed(in, 5, nullptr, 0, nullptr, 0), -1);
    ASSERT_EQ(xxteaEncrypt(in, 16, k, 16, out, 16), 16);
    uint8_t back[16];
    ASSERT_EQ(xxteaDecrypt(out, 16, k, 16, back, 16), 16);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(back), 16), std::string(reinterpret_cast<char*>(in), 16));
    // A short key is filled with zero bytes on both sides.
    std::string shortKey = "abc";
    EXPECT_EQ(encryptPayload("text", shortKey), encryptPayload("text", std::string("abc\0\0\0\0\0\0\0\0\0\0\0\0\0", 16)));
}

TEST(PayloadCipherTest, Base64FollowsRfc4648)
{
    // The last sample's bits split into 62, 63, 62, 63, covering the two characters that differ in
    // the URL-safe alphabet.
    const std::vector<std::pair<std::string, std::string>> vectors = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
        {std::string("\xfb\xff\xbf", 3), "+/+/"},
    };
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(base64Encode(plain.data(), plain.size()), encoded);
        EXPECT_EQ(base64Decode(encoded), plain);
    }
    EXPECT_EQ(base64Decode("Zm9vY"), "foo") << "a single left-over character gives nothing";
    EXPECT_EQ(base64Decode("Zm9v YmFy"), "foo") << "reading stops at a blank";
}

// The stand-in server's cipher is written apart from this one: each must read the other.
TEST(PayloadCipherTest, AgreesWithTheStandInServer)
{
    test::ChannelTestServer channel;
    for (const auto& text : sampleTexts()) {
        // With no random element the two sides can be compared byte for byte; a mistake shared by
        // our own encoder and decoder would pass a mere round trip.
        std::string ours = encodeRequestBody(text, key);
        EXPECT_EQ(channel.post("/_cipher/encode", text), ours) << "length " << text.size();
        EXPECT_EQ(channel.post("/_cipher/decode", ours), text) << "length " << text.size();
        EXPECT_EQ(decodeReplyBody(channel.post("/_cipher/encode", text), key), text);
    }
    EXPECT_EQ(channel.post("/_cipher/encode", ""), "");
}
