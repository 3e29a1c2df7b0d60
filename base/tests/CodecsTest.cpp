#include "base/Base64.h"
#include "base/DecimalText.h"
#include "base/PercentEncoding.h"
#include "base/StringHelpers.h"
#include "base/TextDecoding.h"
#include "base/Utf8.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

using namespace tolvan;

TEST(Base64, EncodesWithPadding)
{
    struct Case {
        std::string bytes, text;
    } cases[] = {{"", ""}, {"a", "YQ=="}, {"ab", "YWI="}, {"abc", "YWJj"}, {"abcd", "YWJjZA=="}, {std::string("\xff\x00\x10", 3), "/wAQ"}};
    for (const auto& c : cases) {
        EXPECT_EQ(base64EncodeString(c.bytes.data(), c.bytes.size()), c.text);
        char buffer[16];
        EXPECT_EQ(base64EncodeBuffer(c.bytes.data(), c.bytes.size(), buffer, sizeof buffer), ptrdiff_t(c.text.size()));
        EXPECT_STREQ(buffer, c.text.c_str());
        EXPECT_EQ(base64EncodeInto(c.bytes.data(), c.bytes.size(), buffer), c.text.size());
        EXPECT_STREQ(buffer, c.text.c_str());
    }
    char small[4];
    EXPECT_EQ(base64EncodeBuffer("abc", 3, small, sizeof small), -1) << "needs room for the group and a NUL";
}

TEST(Base64, FirstCodecSkipsEverythingOutsideTheAlphabet)
{
    struct Case {
        std::string text, bytes;
    } cases[] = {
        {"YWJj", "abc"},
        {"YW\nJj\r\n", "abc"},
        {"YQ==", "a"},
        {"Y=Q=", "a"},     // "=" is skipped like any other stranger
        {"YWI", "ab"},     // input ending early
        {"Y", ""},         // one character gives nothing
        {"", ""},
        {"!!!!", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(base64DecodeString(c.text.data(), c.text.size()), c.bytes) << c.text;
    char one[1];
    EXPECT_EQ(base64DecodeBuffer("YWJj", 4, one, sizeof one), -1);
}

TEST(Base64, SecondCodecStopsAtPaddingAndFailsOnALonePendingCharacter)
{
    struct Case {
        std::string text;
        bool failed;
        std::string bytes;
    } cases[] = {
        {"YWJj", false, "abc"},
        {"YWI=", false, "ab"},
        {"YQ==", false, "a"},
        {"YWJj=", false, "abc"},
        {"YWJjZ=", true, ""},   // five alphabet characters, then "="
        {"YWJjZ", false, "abc"}, // pending characters without "=" are dropped
        {"YW Jj", false, "abc"},
    };
    for (const auto& c : cases) {
        unsigned char* out = nullptr;
        size_t length = base64DecodeAlloc(c.text.data(), c.text.size(), &out);
        if (c.failed) {
            EXPECT_EQ(out, nullptr) << c.text;
            EXPECT_EQ(length, 0u);
        } else {
            ASSERT_NE(out, nullptr) << c.text;
            EXPECT_EQ(std::string(reinterpret_cast<char*>(out), length), c.bytes) << c.text;
        }
        free(out);
    }
}

TEST(Utf8, ConvertsToUtf16AndBack)
{
    struct Case {
        std::string utf8;
        std::u16string utf16;
    } cases[] = {
        {"abc", u"abc"},
        {"\xC3\xA9", u"\u00E9"},
        {"\xE4\xB8\xAD\xE6\x96\x87", u"\u4E2D\u6587"},
        {"\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8ToUtf16(c.utf8.c_str()), c.utf16);
        EXPECT_EQ(utf16ToUtf8(c.utf16.c_str(), ptrdiff_t(c.utf16.size())), c.utf8);
    }
}

namespace {

// The bytes decode to `utf16`, and decodeText, which shares the decoder's step, gives the same text.
void expectDecodes(const std::string& bytes, const std::u16string& utf16)
{
    EXPECT_EQ(utf8ToUtf16(bytes.data(), ptrdiff_t(bytes.size())), utf16) << bytes;
    EXPECT_EQ(utf16ToUtf8(utf16.data(), ptrdiff_t(utf16.size())),
              decodeText(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()).utf8)
        << bytes;
}

} // namespace

// Invalid input as the Encoding Standard's UTF-8 decoder reads it: each maximal invalid
// subpart is one U+FFFD, and the byte that breaks a sequence starts the next one. The same
// bytes through decodeText give the same text: both decoders share one step.
TEST(Utf8, DecodesInvalidBytesAsBrowsersDo)
{
    const std::u16string r = u"\uFFFD";
    struct Case {
        std::string bytes;
        std::u16string utf16;
    } cases[] = {
        {"\x80" "A", r + u"A"},                                   // a stray continuation byte
        {"n\xAE\xAE\xAFq", u"n" + r + r + r + u"q"},                // not "n../q"
        {"a\xFE\xFF", u"a" + r + r},                               // (alone, FE FF would be a byte-order mark)
        {"\xC0\xAF", r + r},                                       // overlong "/"
        {"\xC1\xBF", r + r},
        {"\xE0\x80\xAF", r + r + r},
        {"\xF0\x80\x80\xAF", r + r + r + r},
        {"\xE0\x9F\xBF", r + r + r},                               // overlong below U+0800
        {"a\xE4\xB8", u"a" + r},                                   // cut short by the end
        {"\xE2\x82x", r + u"x"},                                   // cut short by a byte
        {"\xF0\x9F\x98" "A", r + u"A"},
        {"\xED\xA0\x80", r + r + r},                               // an encoded surrogate
        {"\xED\xBF\xBF", r + r + r},
        {"\xF4\x90\x80\x80", r + r + r + r},                       // past U+10FFFF
        {"\xF5\x80", r + r},
        {"a\xF1\x80\x80\xE1\x80\xC2" "b\x80" "c\x80\xBF" "d", u"a" + r + r + r + u"b" + r + u"c" + r + r + u"d"},
        {"\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},                     // the last code point
        {"\xEF\xBF\xBF\xED\x9F\xBF", u"\uFFFF\uD7FF"},
    };
    for (const auto& c : cases)
        expectDecodes(c.bytes, c.utf16);
    // Without a length the text ends at its NUL, and a sequence the NUL cuts is invalid.
    EXPECT_EQ(utf8ToUtf16("a\xE4\0zz"), u"a" + r);
    EXPECT_EQ(utf8ToUtf16("a\0b", 3), std::u16string(u"a\0b", 3));
}

// The decoder passes ASCII a 16-byte block at a time: a sequence in a block's last byte, in the
// next block's first and in its second (so across the edge, and in the block after one of
// ASCII), with a block of ASCII after it or with the text's end, comes out as it would alone.
TEST(Utf8, DecodesSequencesAroundTheEdgeOfABlock)
{
    const std::u16string r = u"\uFFFD";
    struct Sequence {
        std::string bytes;
        std::u16string utf16;
    } sequences[] = {
        {"\xC3\xA9", u"\u00E9"},
        {"\xE4\xB8\xAD", u"\u4E2D"},
        {"\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
        {"\x80", r},                 // a stray continuation byte
        {"\xF0\x9F\x98", r},         // cut short by what follows
        {"\xC0\xAF", r + r},          // overlong
        {"\xED\xA0\x80", r + r + r}, // an encoded surrogate
    };
    for (const Sequence& s : sequences) {
        for (size_t offset : {15, 16, 17}) {
            for (size_t after : {0, 40}) {
                expectDecodes(std::string(offset, 'a') + s.bytes + std::string(after, 'z'),
                              std::u16string(offset, u'a') + s.utf16 + std::u16string(after, u'z'));
            }
        }
    }
}

// A surrogate without its partner becomes U+FFFD, so "x\uDC00y" and "xy" stay two names.
TEST(Utf8, EncodesLoneSurrogatesAsTheReplacementCharacter)
{
    const std::string r = "\xEF\xBF\xBD";
    struct Case {
        std::u16string utf16;
        std::string utf8;
    } cases[] = {
        {u"x\xDC00y", "x" + r + "y"},
        {u"a\xD83D", "a" + r},                        // a high surrogate at the end
        {u"a\xD83D" u"b", "a" + r + "b"},
        {u"\xDE00\xD83D", r + r},                     // a pair the wrong way round
        {u"\xD83D\xD83D\xDE00", r + "\xF0\x9F\x98\x80"}, // the second high one has the partner
        {u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utf16ToUtf8(c.utf16.data(), ptrdiff_t(c.utf16.size())), c.utf8);

    EXPECT_EQ(utf8CodePointCount("a\xC3\xA9\xF0\x9F\x98\x80"), 3u);
    EXPECT_EQ(utf8DecodeCodePoint("\xF0\x9F\x98\x80"), 0x1F600u);
    char encoded[6];
    EXPECT_EQ(utf8EncodeCodePoint(0x1F600, encoded), 4);
}

// Script text as the Encoding Standard decodes it: one U+FFFD per maximal invalid subpart,
// a byte-order mark over the label, latin1 meaning windows-1252.
TEST(TextDecoding, DecodesAsBrowsersDo)
{
    const std::string r = "\xEF\xBF\xBD"; // U+FFFD
    struct Case {
        std::string bytes;
        const char* charset;
        std::string utf8;
        const char* encoding;
        bool replaced;
    } cases[] = {
        {"plain \xC3\xA9 \xF0\x9F\x98\x80", "", "plain \xC3\xA9 \xF0\x9F\x98\x80", "UTF-8", false},
        {"caf\xE9;", "", "caf" + r + ";", "UTF-8", true},
        {"caf\xE9;", " ISO-8859-1 ", "caf\xC3\xA9;", "windows-1252", false},
        {"\x80\x9F\xFF", "latin1", "\xE2\x82\xAC\xC5\xB8\xC3\xBF", "windows-1252", false},
        {"a\xE2\x82", "utf-8", "a" + r, "UTF-8", true},                      // cut short at the end
        {"\xE2\x82x", "", r + "x", "UTF-8", true},                             // the breaking byte survives
        {"\xC0\xAF", "", r + r, "UTF-8", true},                                // overlong
        {"\xED\xA0\x80", "", r + r + r, "UTF-8", true},                        // a surrogate
        {"\xF4\x90\x80\x80", "", r + r + r + r, "UTF-8", true},                // past U+10FFFF
        {"\xEF\xBB\xBFx\xE9", "latin1", "x" + r, "UTF-8", true},               // the mark wins
        {std::string("\xFF\xFEh\0\x3D\xD8\x00\xDE", 8), "", "h\xF0\x9F\x98\x80", "UTF-16LE", false},
        {std::string("\xFE\xFF\xD8\x3D\0h", 6), "", r + "h", "UTF-16BE", true}, // a lone high surrogate
        {"x", "no-such-charset", "x", "UTF-8", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        const DecodedText decoded = decodeText(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), c.charset);
        EXPECT_EQ(decoded.utf8, c.utf8);
        EXPECT_STREQ(decoded.encoding, c.encoding);
        EXPECT_EQ(decoded.replaced, c.replaced);
        EXPECT_TRUE(isValidUtf8(decoded.utf8));
    }
    EXPECT_FALSE(isValidUtf8("caf\xE9"));

    const std::pair<const char*, const char*> types[] = {
        {"text/javascript", ""},
        {"text/javascript; charset=ISO-8859-1", "iso-8859-1"},
        {"text/javascript;foo=bar; Charset=\"UTF-8\"", "utf-8"},
        {"application/x-charset=utf-16", ""},
    };
    for (const auto& [type, charset] : types)
        EXPECT_EQ(charsetOfContentType(type), charset) << type;
}

TEST(PercentEncoding, KeepsItsSetAndEscapesTheRest)
{
    struct Case {
        std::string text;
        PercentKeep keep;
        const char* encoded;
    };
    const Case cases[] = {
        {"a-b._~Z9", PercentKeep::Unreserved, "a-b._~Z9"},
        {"a b&c=d/\xE4", PercentKeep::Unreserved, "a%20b%26c%3Dd%2F%E4"},
        {std::string("n\0ul", 4), PercentKeep::Unreserved, "n%00ul"},
        {"100%", PercentKeep::Unreserved, "100%25"},
        {"https://h.test/a b?q=1&r=[x]#f", PercentKeep::Url, "https://h.test/a%20b?q=1&r=[x]%23f"},
        // An escape that is there already stays; a lone or broken one is escaped.
        {"/a%20b/%2", PercentKeep::Url, "/a%20b/%252"},
        {"/%zz/%", PercentKeep::Url, "/%25zz/%25"},
        {std::string("/caf\xC3\xA9\"\0", 8), PercentKeep::Url, "/caf%C3%A9%22%00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(percentEncode(c.text, c.keep), c.encoded) << c.text;
}

TEST(StringHelpers, Table)
{
    EXPECT_EQ(splitString("a,,b,", ','), (std::vector<std::string> {"a", "", "b", ""}));
    EXPECT_EQ(splitString("", ','), (std::vector<std::string> {""}));
    EXPECT_EQ(splitString("abc", ','), (std::vector<std::string> {"abc"}));
    EXPECT_TRUE(isHttpUrl("HTTPS://x"));
    EXPECT_TRUE(isHttpUrl("http://x"));
    EXPECT_FALSE(isHttpUrl("ftp://x"));
    EXPECT_FALSE(isHttpUrl("http:/"));
    EXPECT_EQ(fileExtensionOf("a/b.png"), 3u);
    EXPECT_EQ(fileExtensionOf("a.d/b"), 5u);
    EXPECT_EQ(fileExtensionOf("b.tar.gz"), 5u);
    EXPECT_EQ(lastPathComponent("a/b/c"), "c");
    EXPECT_EQ(lastPathComponent("abc"), "");
    EXPECT_EQ(lastPathComponent("a/"), "");
    EXPECT_FALSE(endsWithChar("", 'a'));
    EXPECT_TRUE(endsWith("file.js", ".js"));
    EXPECT_TRUE(startsWith("file.js", "file"));
    std::string mixed = "AbC";
    toLowerInPlace(mixed);
    EXPECT_EQ(mixed, "abc");
}

// Amounts of money: the whole text is one number, or it is none.
TEST(DecimalText, Table)
{
    const std::pair<const char*, bool> cases[] = {
        {"6", true},      {"6.00", true},  {"+6", true},    {"-0.5", true},  {"10.", true},  {".5", true},
        {"0", true},      {"", false},     {"abc", false},  {"6元", false},  {" 6", false},  {"6 ", false},
        {"6.0.0", false}, {"1e3", false},  {".", false},    {"-", false},    {"+-6", false}, {"0x10", false},
        {"6,5", false},   {"１２", false}, {"12abc", false},
    };
    for (const auto& [text, number] : cases)
        EXPECT_EQ(isDecimalText(text), number) << text;
}
