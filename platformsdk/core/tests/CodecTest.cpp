#include "base/Base64.h"
#include "platformsdk/core/DecodeGzipBase64.h"
#include "platformsdk/core/NBJson.h"
#include "platformsdk/core/TZMGzipUtility.h"
#include "platformsdk/core/tests/support/SdkTestEnvironment.h"

#include <gtest/gtest.h>

#include <random>
#include <zlib.h>

using namespace tolvan;

namespace {

class CodecTest : public ::testing::Test {
protected:
    test::SdkResources resources;
    // Expected numbers are computed from this copy, so it has to be the same table the codec reads
    // from the environment.
    std::string table = test::kWireTable;

    // The shifted numbers of an encoded body, without the "x" and "y".
    std::vector<std::string> tokens(const std::string& body)
    {
        auto text = TZMGzipUtility::uncompressZippedData(body);
        EXPECT_TRUE(text.has_value());
        // EXPECT does not stop the helper, and ASSERT cannot be used in a function that returns a
        // value, so this return protects front(), back() and the substr() below, which need at
        // least the two frame characters.
        if (!text || text->size() < 2)
            return {};
        EXPECT_EQ(text->front(), 'x');
        EXPECT_EQ(text->back(), 'y');
        std::vector<std::string> out;
        std::string inner = text->substr(1, text->size() - 2);
        size_t start = 0;
        for (size_t end; (end = inner.find('_', start)) != std::string::npos; start = end + 1)
            out.push_back(inner.substr(start, end - start));
        // The last number has no "_" after it, so the loop leaves it over. For the body "xy" this
        // adds one empty token, not an empty list.
        out.push_back(inner.substr(start));
        return out;
    }

    // The position counts characters of the whole Base64 text, line breaks included, and starts
    // again at entry 0 after 63. At position 0 the letter 'e' gives 101 plus the code of table[0].
    std::string shifted(char c, size_t position) { return std::to_string(int(c) + int(table[position % 64])); }

    // A reply body as the service sends it, from the inner text (before compression).
    static std::string gz(const std::string& text) { return TZMGzipUtility::gzipData(text).value(); }

    // The inverse of tokens() for a text of the caller's choosing. It adds no line breaks of its
    // own, so a test can put them into the Base64 on purpose.
    std::string replyText(const std::string& base64)
    {
        std::string text = "x";
        for (size_t i = 0; i < base64.size(); ++i)
            text += (i ? "_" : "") + shifted(base64[i], i);
        return text + "y";
    }
};

// Sized for the line-break test: the JSON must exceed 48 bytes, since 48 bytes fill exactly 64
// Base64 characters, and must stay within 128 characters so that there is a single break.
NBParameters longParameters()
{
    NBParameters p;
    p.set("z", "a-user-name-that-is-long");
    p.set("b", "password-with-more-bytes");
    p.set("c", "3");
    return p;
}

} // namespace

// Two bytes make one Base64 group with one padding character. The "=" is shifted like the others,
// as 61 plus table[3], so there are four tokens.
TEST_F(CodecTest, EmptyObjectIsFourShiftedBase64Characters)
{
    auto body = DecodeGzipBase64::codingJSON(NBParameters {});
    ASSERT_TRUE(body.has_value());
    // "{}" is "e30=" in Base64.
    EXPECT_EQ(tokens(*body), (std::vector<std::string> {shifted('e', 0), shifted('3', 1), shifted('0', 2), shifted('=', 3)}));
}

TEST_F(CodecTest, LongRequestsShiftTheirLineBreaksAndRestartTheTableAtPosition64)
{
    NBParameters p = longParameters();
    std::string json = DecodeGzipBase64::jsonText(p).value();
    ASSERT_GT(json.size(), 48u);
    std::string base64 = base64EncodeString(json.data(), json.size());
    ASSERT_GT(base64.size(), 64u);
    ASSERT_LE(base64.size(), 128u);

    std::vector<std::string> got = tokens(DecodeGzipBase64::codingJSON(p).value());
    // The two extra tokens are the carriage return and the line feed of the one break.
    ASSERT_EQ(got.size(), base64.size() + 2);
    EXPECT_EQ(got[0], shifted(base64[0], 0));
    EXPECT_EQ(got[63], shifted(base64[63], 63));
    // Position 64 is the carriage return, shifted by entry 0 again; then the line feed.
    EXPECT_EQ(got[64], shifted('\r', 64));
    EXPECT_EQ(got[64], std::to_string(13 + int(table[0])));
    EXPECT_EQ(got[65], shifted('\n', 65));
    // The break has used positions 64 and 65, so the Base64 character with index 64 moves to token
    // 66 and takes table entry 66 % 64 = 2.
    EXPECT_EQ(got[66], shifted(base64[64], 66));
    EXPECT_EQ(got.back(), shifted(base64.back(), base64.size() + 1));

    // Replies may not carry line breaks, so a request read as a reply decodes to nothing.
    EXPECT_TRUE(DecodeGzipBase64::decodingJSON(DecodeGzipBase64::codingJSON(p).value()).isNull());
}

TEST_F(CodecTest, RepliesDecodeAndMalformedRepliesDecodeToNothing)
{
    std::string good = R"({"z":1,"b":"登录成功","c":[1,2.5,null,true]})";
    std::string base64 = base64EncodeString(good.data(), good.size());
    PlistValue decoded = DecodeGzipBase64::decodingJSON(gz(replyText(base64)));
    ASSERT_TRUE(decoded.isDict());
    EXPECT_EQ(decoded.find("z")->toInteger(), 1);
    EXPECT_EQ(decoded.find("b")->toString(), "登录成功");
    EXPECT_EQ(decoded.find("c")->array()->size(), 4u);

    // A token larger than any character code is cut to 16 bits and still decodes.
    std::string wrapped = "x";
    // Adding 65536 leaves the low 16 bits as they were, so each number must decode to the same
    // character as in the plain reply.
    for (size_t i = 0; i < base64.size(); ++i)
        wrapped += (i ? "_" : "") + std::to_string(int(base64[i]) + int(table[i % 64]) + 65536);
    EXPECT_EQ(DecodeGzipBase64::decodingJSON(gz(wrapped + "y")), decoded);

    // zlib streams expand as well as gzip ones.
    std::string inner = replyText(base64);
    // compress() needs room for the worst case and then writes the real length back into size.
    // Without the resize below, the body would end in unused zero bytes.
    uLongf size = compressBound(inner.size());
    std::string zlibBody(size, '\0');
    ASSERT_EQ(compress(reinterpret_cast<Bytef*>(zlibBody.data()), &size, reinterpret_cast<const Bytef*>(inner.data()), inner.size()), Z_OK);
    zlibBody.resize(size);
    EXPECT_EQ(DecodeGzipBase64::decodingJSON(zlibBody), decoded);

    // The break falls after two whole groups of four, so the Base64 itself stays well formed and
    // the break is the sole difference from the good reply.
    std::string lineBroken = base64.substr(0, 8) + "\r\n" + base64.substr(8);
    std::string notJson = base64EncodeString("{\"z\":", 5);
    std::string scalar = base64EncodeString("\"text\"", 6);
    // Each body fails at a different stage: unpacking, the x/y frame, the numbers, the Base64, the
    // JSON, and finally the demand for an object at the top.
    struct Case {
        const char* name;
        std::string body;
    } cases[] = {
        {"empty body", ""},
        {"not gzip", "plain text"},
        {"truncated gzip", gz(replyText(base64)).substr(0, 20)},
        {"only xy", gz("xy")},
        {"one character", gz("x")},
        {"line break in the Base64", gz(replyText(lineBroken))},
        {"token that is no number", gz("xabc_def_ghi_jkly")},
        {"Base64 of broken JSON", gz(replyText(notJson))},
        {"JSON that is not an object", gz(replyText(scalar))},
        {"invalid UTF-8", gz("x\xff\xfey")},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(DecodeGzipBase64::decodingJSON(c.body).isNull()) << c.name;
}

// Requests are compared as text, so member order and escaping must match exactly. Replies are
// compared as parsed values, so spacing would not matter there. The inputs cover an empty object,
// a line break, non-ASCII text, quotes, a nested object and a null field.
TEST_F(CodecTest, CrossCheckWithTheStandInCodecBothWays)
{
    NBParameters unicode;
    unicode.set("z", "张三");
    unicode.set("n", PlistValue(42));
    unicode.set("e", "a \"quoted\" / slashed\nline");
    NBParameters nested;
    nested.set("role", PlistValue(PlistValue::Dict {{"roleId", PlistValue("7")}}));
    nested.setObjectForFKField("cid", PlistValue());
    for (const NBParameters& p : {NBParameters {}, longParameters(), unicode, nested}) {
        std::string json = DecodeGzipBase64::jsonText(p).value();
        auto decoded = test::runServerCodec("decode", DecodeGzipBase64::codingJSON(p).value());
        ASSERT_TRUE(decoded.has_value()) << json;
        // The stand-in writes the members back in the order it received them.
        EXPECT_EQ(*decoded, json);
    }

    // The text with 300 letters is 308 bytes long, or 412 Base64 characters, so decoding it has to
    // restart the table six times.
    for (std::string json : {std::string("{}"), std::string(R"({"z":-2,"b":"今日游戏时间已达上限","c":{"lists":[1,2]}})"),
                             std::string(R"({"x":")") + std::string(300, 'q') + "\"}"}) {
        auto body = test::runServerCodec("encode", json);
        ASSERT_TRUE(body.has_value());
        EXPECT_EQ(DecodeGzipBase64::decodingJSON(*body), NBJson::parse(json)) << json;
    }
    // Whatever the stand-in cannot decode it says so.
    EXPECT_FALSE(test::runServerCodec("decode", "garbage").has_value());
}

TEST_F(CodecTest, ParametersThatCannotBeJsonAndAnUnusableTableGiveNothing)
{
    NBParameters bytes;
    // JSON has no form for raw bytes, so encoding has to give nothing instead of a partial body.
    bytes.set("d", PlistValue(PlistValue::Data {1, 2, 3}));
    EXPECT_FALSE(DecodeGzipBase64::codingJSON(bytes).has_value());
    NBParameters notUtf8;
    notUtf8.set("d", std::string("\xff", 1));
    EXPECT_FALSE(DecodeGzipBase64::codingJSON(notUtf8).has_value());

    // Made while the table is still valid, so that the null result further down can be blamed on
    // the table and not on the reply.
    std::string reply = test::runServerCodec("encode", "{\"z\":1}").value();
    setenv("TOLVAN_PLATFORM_WIRE_TABLE", "too short", 1);
    EXPECT_TRUE(DecodeGzipBase64::getArray().empty());
    EXPECT_FALSE(DecodeGzipBase64::codingJSON(NBParameters {}).has_value());
    EXPECT_TRUE(DecodeGzipBase64::decodingJSON(reply).isNull());
    // The environment belongs to the whole process, so the table is put back. The checks after it
    // also show that the codec looks at the variable again and does not keep the empty result.
    setenv("TOLVAN_PLATFORM_WIRE_TABLE", test::kWireTable, 1);
    EXPECT_EQ(DecodeGzipBase64::getArray().size(), 64u);
    EXPECT_EQ(DecodeGzipBase64::getArray()[0], "C");
}

TEST_F(CodecTest, GzipRoundTripsAndRefusesWhatItCannotHandle)
{
    // The two directions treat empty input differently: packing refuses it, while unpacking
    // returns an empty string, which is a success.
    EXPECT_FALSE(TZMGzipUtility::gzipData("").has_value());
    EXPECT_EQ(TZMGzipUtility::uncompressZippedData(""), std::string());
    EXPECT_FALSE(TZMGzipUtility::uncompressZippedData("\x1f\x8b garbage").has_value());

    // A fixed seed gives the same bytes on each run. Random data hardly compresses, so the large
    // size also covers output about as long as its input.
    std::mt19937 random(7);
    for (size_t size : {1u, 30u, 1000u, 200000u}) {
        std::string bytes(size, '\0');
        for (auto& b : bytes)
            b = char(random());
        auto compressed = TZMGzipUtility::gzipData(bytes);
        ASSERT_TRUE(compressed.has_value()) << size;
        // The casts are needed where char is signed: 0x8b would otherwise compare as -117.
        EXPECT_EQ(uint8_t((*compressed)[0]), 0x1f);
        EXPECT_EQ(uint8_t((*compressed)[1]), 0x8b);
        EXPECT_EQ(TZMGzipUtility::uncompressZippedData(*compressed), bytes) << size;
    }

    // A few kilobytes that inflate to megabytes: refused at the cap, whole at or under it.
    const std::string zeros(4 << 20, '\0');
    const std::string bomb = TZMGzipUtility::gzipData(zeros).value();
    ASSERT_LT(bomb.size(), 8192u);
    // The cap here is 1,048,576 bytes and the data expands to 4,194,304, so it must be refused as
    // a whole and not cut short. The last check shows that the default cap admits 4 MiB.
    EXPECT_FALSE(TZMGzipUtility::uncompressZippedData(bomb, 1 << 20).has_value());
    EXPECT_EQ(TZMGzipUtility::uncompressZippedData(bomb, zeros.size() + 1), zeros);
    EXPECT_EQ(TZMGzipUtility::uncompressZippedData(bomb), zeros);
}

TEST(CodecHelpers, ArrayFromStringIsUtf16Units)
{
    EXPECT_TRUE(DecodeGzipBase64::getArrayFromStr("").empty());
    EXPECT_EQ(DecodeGzipBase64::getArrayFromStr("a\r\n"), (std::vector<char16_t> {u'a', u'\r', u'\n'}));
    // The euro sign fits one unit. The emoji is U+1F600: less 0x10000 that is 0xF600, whose upper
    // ten bits give 0xd800 + 0x3d = 0xd83d and whose lower ten give 0xdc00 + 0x200 = 0xde00.
    EXPECT_EQ(DecodeGzipBase64::getArrayFromStr("€😀"), (std::vector<char16_t> {0x20ac, 0xd83d, 0xde00}));
}
