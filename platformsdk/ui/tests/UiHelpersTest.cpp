/*
 * Checks the helpers for text, colours, money, order numbers, signed web queries, list replies,
 * log text and images against fixed inputs and expected results. Most tests walk a local table and
 * print the row's input on a failure, so the failing row can be found. Values that depend on the
 * moment of the run are matched by their form, or to within a second. The tests share no
 * variables, and the one for web arguments first sets up a home and resources of its own.
 */
#include "platform/UserDefaults.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/core/tests/support/SdkTestEnvironment.h"
#include "platformsdk/core/NBJson.h"
#include "platformsdk/ui/ListDescriptor.h"
#include "platformsdk/ui/NBColor.h"
#include "platformsdk/ui/NBImages.h"
#include "platformsdk/ui/NBLogForm.h"
#include "platformsdk/ui/NBDecimal.h"
#include "platformsdk/ui/NBOrderNumber.h"
#include "platformsdk/ui/NBText.h"
#include "platformsdk/ui/NBWebArguments.h"
#include "tools/testing/TempHome.h"

#include <gdkmm/pixbuf.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <regex>

using namespace tolvan;

namespace {

// One input of a yes or no check; the text also serves as the failure message.
struct CheckCase {
    const char* text;
    bool expected;
};

} // namespace

TEST(UiHelpersTest, TelephoneNumbers)
{
    // The accepted numbers all have eleven digits, but length alone is not enough: 14012345678 and
    // 15412345678 are refused for how they begin. An area code counts only without its hyphen, and
    // surrounding spaces are not trimmed away.
    const CheckCase cases[] = {
        {"13812345678", true},   {"15012345678", true},  {"18912345678", true},  {"13412345678", true},
        {"010-12345678", false}, {"01012345678", true},  {"0755123456789", false}, {"07551234567", true},
        {"1381234567", false},   {"138123456789", false}, {"14012345678", false}, {"15412345678", false},
        {"", false},             {" 13812345678", false}, {"1381234567a", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NBText::isTelephone(c.text), c.expected) << c.text;
    }
}

TEST(UiHelpersTest, EmailAddresses)
{
    const CheckCase cases[] = {
        {"player@example.com", true},
        {"Player.One+tag@Mail.Example.CN", true},
        {"a_b-c@sub-domain.example.org", true},
        {"\"quoted..name\"@example.com", true},
        {"\"quoted name\"@example.com", false}, // a space needs folding white space
        {"user@[192.168.1.20]", true},
        {"user@[256.1.1.1]", false},
        {"user@localhost", false},
        {"user@-example.com", false},
        {"user.@example.com", false},
        {"@example.com", false},
        {"user@", false},
        {"user example@example.com", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NBText::isEmail(c.text), c.expected) << c.text;
    }
    // A pasted wall of text is refused without running the pattern over it.
    EXPECT_FALSE(NBText::isEmail(std::string(100000, 'a') + "@example.com"));
}

TEST(UiHelpersTest, PasswordRule)
{
    // True means the password is accepted, whatever the method's name suggests: six to twenty
    // characters on one line, with at least one letter and one digit. Spaces are allowed. The last
    // row has a digit and Chinese characters but no Latin letter.
    const CheckCase cases[] = {
        {"abc123", true},
        {"abcdef", false},                // no digit
        {"123456", false},                // no letter
        {"ab12c", false},                 // five characters
        {"abcdefghij1234567890", true},   // twenty
        {"abcdefghij12345678901", false}, // twenty-one
        {"abc 123", true},
        {"abc\n123", false},              // one line only
        {"密码密码密1a", true},            // counted in characters, not bytes
        {"密码密码密码密码密码密码密码密码密码1", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NBText::isWeakPswd(c.text), c.expected) << c.text;
    }
}

TEST(UiHelpersTest, UrlAndNumberChecks)
{
    // The scheme is judged by its form, not against a list: it starts with a letter and may hold
    // an underscore, so a_b passes and 1http does not. A space anywhere refuses the address.
    const CheckCase urls[] = {
        {"https://example.com/a?b=c", true}, {"tarnBox://quickLogin&7", true}, {"a_b://x", true},
        {"://x", false}, {"https://exa mple.com", false}, {"example.com", false}, {"1http://x", false},
    };
    for (const auto& c : urls) {
        EXPECT_EQ(NBText::isURL(c.text), c.expected) << c.text;
    }
    // Only the characters are looked at, digits and dots, so 1.2.3 passes here although
    // calculateMoney() refuses it. A minus sign is not accepted.
    const CheckCase numbers[] = {{"12.50", true}, {"1.2.3", true}, {"0", true}, {"", false}, {"12a", false}, {"-1", false}};
    for (const auto& c : numbers) {
        EXPECT_EQ(NBText::isNumber(c.text), c.expected) << c.text;
    }
}

TEST(UiHelpersTest, TrimmingAndLengths)
{
    EXPECT_TRUE(NBText::isEmptyOrWhitespace(" \t "));
    EXPECT_TRUE(NBText::isEmptyOrWhitespace(""));
    EXPECT_FALSE(NBText::isEmptyOrWhitespace(" a "));
    // Newlines are not trimmed here: the last space goes, then the newline stops the trimming and
    // stays. The next method removes both.
    EXPECT_EQ(NBText::trimmedWhitespaceString(" \tab c\n "), "ab c\n");
    EXPECT_EQ(NBText::trimmedWhitespaceAndNewlineString(" \tab c\n "), "ab c");
    EXPECT_EQ(NBText::utf16Length("abc"), 3u);
    // Six bytes in UTF-8 but two UTF-16 units; the length is neither bytes nor, as the emoji
    // shows, characters.
    EXPECT_EQ(NBText::utf16Length("中文"), 2u);
    EXPECT_EQ(NBText::utf16Length("\xF0\x9F\x98\x80"), 2u); // one emoji, two units
}

TEST(UiHelpersTest, DigestAndSign)
{
    EXPECT_EQ(NBText::md5String(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(NBText::md5String("abc"), "900150983cd24fb0d6963f7d28e17f72");
    // The signed text has a fixed order and separators: user name, key, login time. The check
    // rebuilds it from its arguments, so a login time one second off gives another digest and
    // fails.
    std::string sign = NBText::md5String("username=u1&appkey=k&logintime=1700000000");
    EXPECT_TRUE(NBText::isSignWithUserName(sign, "u1", "k", "1700000000"));
    EXPECT_FALSE(NBText::isSignWithUserName(sign, "u1", "k", "1700000001"));
}

TEST(UiHelpersTest, UrlEscapingUsesGb18030)
{
    // The text is converted to GB18030 before escaping, so 中文 gives four escaped bytes where UTF-8
    // would give six. Letters, digits, hyphen, dot and underscore stay as they are; a space
    // becomes %20, not a plus, and even ~ is escaped.
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"abcXYZ019-._", "abcXYZ019-._"},
        {"a b&c=d/e?f#g", "a%20b%26c%3Dd%2Fe%3Ff%23g"},
        {"~!*'();:@+$,[]%\"<>{}|\\^`", "%7E%21%2A%27%28%29%3B%3A%40%2B%24%2C%5B%5D%25%22%3C%3E%7B%7D%7C%5C%5E%60"},
        {"中文", "%D6%D0%CE%C4"},
        {"\xC3\xA9", "%A8%A6"}, // é
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NBText::URLEncodedString(c.text), std::optional<std::string>(c.expected)) << c.text;
    }
    // These bytes are not valid UTF-8, so there is nothing to convert and the result is no value
    // rather than a partly escaped string.
    EXPECT_EQ(NBText::URLEncodedString("\xFF\xFE"), std::nullopt);
}

TEST(UiHelpersTest, HexColours)
{
    // Channels run from 0 to 1, so a byte such as 0x12 becomes 18/255.
    const NBColor teal = {0x12 / 255.0, 0xab / 255.0, 0xcd / 255.0, 1};
    // Exactly six hex digits are needed after an optional # or 0x and after trimming. Three or
    // eight digits, or a letter such as g, give the clear colour instead of an error.
    struct Case {
        const char* text;
        NBColor expected;
    } cases[] = {
        {"#12abcd", teal},   {"12ABCD", teal},   {"0x12abcd", teal}, {"0X12ABCD", teal},
        {"  #12abcd\n", teal}, {"#fff", NBColor::clear()}, {"#12abcdef", NBColor::clear()},
        {"12abcdef", NBColor::clear()}, {"#12abcg", NBColor::clear()}, {"", NBColor::clear()},
        {"#f0f0f0", {240 / 255.0, 240 / 255.0, 240 / 255.0, 1}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NBColor::colorWithHexString(c.text), c.expected) << c.text;
    }
    // The top byte is the alpha: 0x80 gives 128/255.
    EXPECT_EQ(NBColor::fromHexValue(0x80ff0000u), (NBColor{1, 0, 0, 0x80 / 255.0}));
    // A top byte of zero means opaque, so plain six-digit values work without an alpha.
    EXPECT_EQ(NBColor::fromHexValue(0x0000ffu), (NBColor{0, 0, 1, 1}));
    // One hex digit for each channel: f is full, 0 is none.
    EXPECT_EQ(NBColor::fromShortHexValue(0xf0f), (NBColor{1, 0, 1, 1}));
    EXPECT_EQ((NBColor{0, 0, 0, 0.5}).css(), "rgba(0,0,0,0.5)");
}

TEST(UiHelpersTest, MoneyIsExactDecimal)
{
    // Results are cut to two decimals by rounding down, and trailing zeros are dropped: 10 * 0.95
    // gives 9.5. With 1 - 1.005 the exact result is -0.005, whose floor at two decimals is -0.01.
    // Operands that are not plain decimals, or an operator such as /, give no value.
    struct Case {
        const char* money;
        const char* money1;
        const char* way;
        std::optional<std::string> expected;
    } cases[] = {
        {"10", "0.95", "*", "9.5"},
        {"10.999", "0", "-", "10.99"},       // rounded down, not to nearest
        {"0.1", "0.2", "-", "-0.1"},
        {"0.3", "0.1", "-", "0.2"},          // binary floating point gives 0.19999…
        {"1", "1.005", "-", "-0.01"},        // down is toward negative infinity
        {"19.99", "3", "*", "59.97"},
        {"648", "0.88", "*", "570.24"},
        {"100", "100", "-", "0"},
        {"12345678901234567.89", "10", "*", "123456789012345678.9"},
        {"abc", "1", "-", std::nullopt},
        {"1", "", "*", std::nullopt},
        {"1", "2", "/", std::nullopt},
        {"1.2.3", "1", "-", std::nullopt},
        {"12345678901234567890", "1", "*", std::nullopt}, // beyond the exact range
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NBDecimal::calculateMoney(c.money, c.money1, c.way), c.expected)
            << c.money << " " << c.way << " " << c.money1;
    }
}

TEST(UiHelpersTest, OrderNumbers)
{
    // The milliseconds are followed by the second argument plus 1000, modulo 10000, without
    // leading zeros. So 0 gives 1000, 8999 gives 9999, and 9000 reaches 10000 and leaves a single
    // 0.
    EXPECT_EQ(NBOrderNumber::make(1700000000123, 0), "17000000001231000");
    EXPECT_EQ(NBOrderNumber::make(1700000000123, 9000), "17000000001230");
    // 4294967295 + 1000 wraps to 999 in 32 bits, so the suffix has three digits.
    EXPECT_EQ(NBOrderNumber::make(1700000000123, 4294967295u), "1700000000123999"); // wraps at 2^32
    EXPECT_EQ(NBOrderNumber::make(1700000000123, 8999), "17000000001239999");
    std::string live = NBOrderNumber::getOrderNumber();
    // Thirteen digits of milliseconds and a suffix of one to four digits give 14 to 17.
    EXPECT_TRUE(std::regex_match(live, std::regex("[0-9]{14,17}"))) << live;
}

TEST(UiHelpersTest, SignedWebArgumentsEncodeTheirValues)
{
    // Declared ahead of share, so both outlive it: locals are destroyed in reverse order.
    test::TempHome home;
    test::SdkResources resources;
    // The game id and the user name hold an ampersand on purpose: left unescaped, it would split
    // the value into further arguments.
    resources.writeNBPlist({{"NORBEL_APPKEY", PlistValue("key-1")}, {"NORBEL_GAMEID", PlistValue("10&01")}});
    ShareVale share(UserDefaults::suite("ui-helpers"));
    share.setUserName(std::string("玩家 1&sid=x"));
    share.setSid(PlistValue(int64_t(42)));
    std::string query = NBWebArguments::make(share, "signkey99", 1700000000);
    // The digest is taken over the raw values, while the query carries them escaped. The key goes
    // into the digest but does not appear in the query. The escaping here is UTF-8, unlike that of
    // URLEncodedString().
    std::string sign = NBText::md5String("username=玩家 1&sid=x&appkey=signkey99&logintime=1700000000");
    EXPECT_EQ(query, "?gid=10%2601&gameid=10%2601&sid=42&username=%E7%8E%A9%E5%AE%B6%201%26sid%3Dx"
                     "&logintime=1700000000&sign=" + sign + "&device=ios");
}

TEST(UiHelpersTest, ListReplyShapes)
{
    auto json = [](const char* text) { return NBJson::parse(text); };
    struct Row {
        ListDescriptor::ReplyShape shape;
        const char* reply;
        bool ok;
        size_t rows;
        int nowPage;
        int totalPage;
    };
    using Shape = ListDescriptor::ReplyShape;
    // Numbers may arrive as strings, as in "now_page":"2". Where paging is absent, as in the
    // EnvelopeData row, it reads as page 1 of 1. A refused reply gives no rows and zero pages even
    // when it carries a list, and a TopLevel reply without "a" still counts as a success.
    const Row rows[] = {
        {Shape::Envelope, R"({"a":1,"b":"","c":{"lists":[1,2],"now_page":"2","total_page":3}})", true, 2, 2, 3},
        {Shape::Envelope, R"({"a":"1","c":{"lists":[],"now_page":1,"total_page":0}})", true, 0, 1, 0},
        {Shape::Envelope, R"({"a":0,"b":"没有权限","c":{"lists":[1]}})", false, 0, 0, 0},
        {Shape::EnvelopeData, R"({"a":1,"c":{"data":[1,2,3]}})", true, 3, 1, 1},
        {Shape::EnvelopeTopPaging, R"({"a":1,"c":[1],"nowpage":2,"allnum":5})", true, 1, 2, 5},
        {Shape::TopLevel, R"({"lists":[1,2],"now_page":1,"total_page":2})", true, 2, 1, 2},
        {Shape::TopLevel, R"({"a":0,"b":"x"})", false, 0, 0, 0},
        {Shape::Envelope, R"([1,2])", false, 0, 0, 0},
    };
    for (const auto& row : rows) {
        std::string message;
        PagedList::Reply page = ListDescriptor::parseReply(row.shape, json(row.reply), &message);
        EXPECT_EQ(page.ok, row.ok) << row.reply;
        EXPECT_EQ(page.rows.size(), row.rows) << row.reply;
        EXPECT_EQ(page.nowPage, row.nowPage) << row.reply;
        EXPECT_EQ(page.totalPage, row.totalPage) << row.reply;
    }
    std::string message;
    // On a refusal the server's own words, from "b", reach the caller through the message.
    ListDescriptor::parseReply(Shape::Envelope, json(R"({"a":0,"b":"没有权限"})"), &message);
    EXPECT_EQ(message, "没有权限");
}

TEST(UiHelpersTest, HexBytesTimestampAndLogForm)
{
    // The length is passed because the first byte is zero and would otherwise end the string at
    // once.
    EXPECT_EQ(NBText::stringFromBytes(std::string("\x00\x0f\xab\xff", 4)), "000fabff");
    EXPECT_EQ(NBText::stringFromBytes(""), "");
    std::string now = NBText::getNowTimeTimestamp();
    // Ten digits means seconds, not milliseconds.
    EXPECT_TRUE(std::regex_match(now, std::regex("[0-9]{10}")));
    // The clock may tick over between the two readings, so one second of difference is allowed.
    EXPECT_LE(std::abs(std::stoll(now) - int64_t(std::time(nullptr))), 1);

    // One entry a line, Chinese as it is, no comma after the last entry (only that one).
    EXPECT_EQ(NBLogForm::describe(PlistValue(PlistValue::Dict{{"b", PlistValue("成功")}, {"z", PlistValue(1)}})),
              "{\n\tb : 成功,\n\tz : 1\n}");
    EXPECT_EQ(NBLogForm::describe(PlistValue(PlistValue::Array{PlistValue("一"), PlistValue(2)})), "[\n\t一,\n\t2\n]");
    // Only the outermost last comma is dropped: the inner list keeps the one after its 1, and its
    // lines are not indented any deeper.
    EXPECT_EQ(NBLogForm::describe(PlistValue(PlistValue::Array{PlistValue(PlistValue::Array{PlistValue(1)})})),
              "[\n\t[\n\t1,\n]\n]");
    EXPECT_EQ(NBLogForm::describe(PlistValue(PlistValue::Array{})), "[\n]");
}

TEST(UiHelpersTest, ColourAndGradientImages)
{
    auto pixel = [](const Glib::RefPtr<Gdk::Pixbuf>& image, int x, int y) {
        // Rows can be padded, so the offset uses the row stride rather than width times channels.
        const guint8* p = image->get_pixels() + y * image->get_rowstride() + x * image->get_n_channels();
        return std::vector<int>{p[0], p[1], p[2]};
    };
    auto dot = NBImages::imageWithColor(NBColor::colorWithHexString("#f0f0f0"));
    ASSERT_TRUE(dot);
    EXPECT_EQ(dot->get_width(), 1);
    EXPECT_EQ(pixel(dot, 0, 0), (std::vector<int>{240, 240, 240}));

    NBColor red = NBColor::colorWithHexString("#ff0000");
    NBColor blue = NBColor::colorWithHexString("#0000ff");
    struct Row {
        int type;
        int x1, y1; // near the start: red
        int x2, y2; // near the end: blue
    };
    // Type 0 runs from top to bottom, 1 from left to right, 2 from the top left corner to the
    // bottom right, 3 from the top right to the bottom left. An unknown type, 9 here, runs as 0
    // does.
    const Row rows[] = {{0, 50, 0, 50, 99}, {1, 0, 50, 99, 50}, {2, 0, 0, 99, 99}, {3, 99, 0, 0, 99}, {9, 50, 0, 50, 99}};
    for (const auto& row : rows) {
        auto image = NBImages::gradientColorImage({red, blue}, row.type, 100, 100);
        ASSERT_TRUE(image);
        EXPECT_FALSE(image->get_has_alpha()); // opaque
        // A threshold instead of 255, since a pixel near the end may already hold a little of the
        // other colour.
        EXPECT_GT(pixel(image, row.x1, row.y1)[0], 240) << row.type;
        EXPECT_GT(pixel(image, row.x2, row.y2)[2], 240) << row.type;
    }
    // Without colours, or with a side of zero, the result is a null image.
    EXPECT_FALSE(NBImages::gradientColorImage({}, 0, 10, 10));
    EXPECT_FALSE(NBImages::gradientColorImage({red}, 0, 0, 10));
}
