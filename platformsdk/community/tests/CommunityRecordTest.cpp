// The comment record read from list elements, the sticker keyboard's emoji set and its
// escaped form, and the input bar's edits in UTF-16 units (the delete key's emoji cases).

#include "base/Utf8.h"
#include "platformsdk/community/NBEmojiString.h"
#include "platformsdk/community/NBInputEditing.h"
#include "platformsdk/community/NBPingModel.h"
#include "platformsdk/community/NBStickerDataManager.h"
#include "platformsdk/core/NBJson.h"
#include "platformsdk/ui/NBTextMetrics.h"

#include <gtest/gtest.h>

#include <set>

using namespace tolvan;

namespace {

std::u16string u16(const std::string& text)
{
    return utf8ToUtf16(text.data(), ptrdiff_t(text.size()));
}

std::string u8(const std::u16string& text)
{
    return utf16ToUtf8(text.data(), ptrdiff_t(text.size()));
}

} // namespace

TEST(CommunityRecordTest, ReadsEveryFieldAndRenamesId)
{
    auto lists = NBJson::parse(R"([
        {"id": "17", "full_name": "<b>甲</b>", "content": "好玩", "createtime": "2026-12-14", "plpic": "p",
         "avatar": "http://a/1.png", "number_reply": 3, "good": "12", "isgood": 1, "level": 2, "goldcoin": 200,
         "vippic": "http://a/v.png", "paypic": {"pic": "http://a/p.png"}},
        {"content": "无编号", "paypic": {}},
        "not a record"])");
    auto models = NBPingModel::listFromReply(lists);
    ASSERT_EQ(models.size(), 3u);
    const NBPingModel& first = *models[0];
    EXPECT_EQ(first.full_name, "<b>甲</b>");
    EXPECT_EQ(first.content, "好玩");
    EXPECT_EQ(first.createtime, "2026-12-14");
    EXPECT_EQ(first.plpic, "p");
    EXPECT_EQ(first.avatar, "http://a/1.png");
    EXPECT_EQ(first.number_reply, 3);
    EXPECT_EQ(first.good, 12);
    EXPECT_EQ(first.isgood, 1);
    EXPECT_EQ(first.level, 2);
    EXPECT_EQ(first.goldcoin, 200);
    EXPECT_EQ(first.Id, 17);
    EXPECT_EQ(first.idText(), "17");
    EXPECT_EQ(first.vippic, "http://a/v.png");
    EXPECT_TRUE(first.hasPayBadge());
    EXPECT_EQ(first.payPicUrl(), "http://a/p.png");

    // Without "id" there is no id, and an empty "paypic" is no badge.
    EXPECT_FALSE(models[1]->Id.has_value());
    EXPECT_EQ(models[1]->idText(), "");
    EXPECT_FALSE(models[1]->hasPayBadge());
    EXPECT_EQ(models[2]->content, "");
    EXPECT_TRUE(NBPingModel::listFromReply(NBJson::parse(R"({"id": 1})")).empty());
}

TEST(CommunityRecordTest, HeadHeightIsMeasuredOnceAndKept)
{
    NBPingModel empty;
    // An empty text is measured as "无".
    double expected = NBTextMetrics::heightWithText("无", 375 - 32, 13) + 147.5;
    EXPECT_DOUBLE_EQ(empty.headH(375), expected);

    NBPingModel longText;
    longText.content = std::string(40 * 3, 'x') + "一段很长很长的评论，需要折成好几行才能放下。一段很长很长的评论，需要折成好几行才能放下。";
    double tall = longText.headH(375);
    EXPECT_GT(tall, expected);
    // Kept, also after the text or the width changes; 0 asks for a new measurement.
    longText.content = "短";
    EXPECT_DOUBLE_EQ(longText.headH(1000), tall);
    longText.setHeadH(0);
    EXPECT_DOUBLE_EQ(longText.headH(375), NBTextMetrics::heightWithText("短", 343, 13) + 147.5);
}

TEST(CommunityRecordTest, StickerSetIsTheThirtySevenFacesInOrder)
{
    const auto& emojis = NBStickerDataManager::sharedInstance().allEmojis();
    ASSERT_EQ(emojis.size(), 37u);
    ASSERT_EQ(NBStickerDataManager::dataSource().size(), 37u);
    EXPECT_EQ(emojis.front().text, "\\uD83D\\uDE20");
    EXPECT_EQ(emojis.front().image, "\xF0\x9F\x98\xA0"); // U+1F620
    EXPECT_EQ(emojis[16].text, "\\uD83D\\uDE03");
    EXPECT_EQ(emojis.back().text, "\\uD83D\\uDE09");
    EXPECT_EQ(emojis.back().image, "\xF0\x9F\x98\x89"); // U+1F609
    std::set<std::string> distinct;
    for (const auto& emoji : emojis) {
        // One surrogate pair in the Emoticons block, escaped back to its stored text.
        std::u16string units = u16(emoji.image);
        ASSERT_EQ(units.size(), 2u) << emoji.text;
        uint32_t code = 0x10000 + ((uint32_t(units[0]) - 0xD800) << 10) + (uint32_t(units[1]) - 0xDC00);
        EXPECT_GE(code, 0x1F600u);
        EXPECT_LE(code, 0x1F64Fu);
        EXPECT_EQ(NBEmojiString::emojiText(emoji.image), emoji.text);
        distinct.insert(emoji.image);
    }
    EXPECT_EQ(distinct.size(), 37u);
}

TEST(CommunityRecordTest, EscapedFormDecodesOnlyWhatItCanCarry)
{
    struct Case {
        const char* escaped;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {"abc", std::string("abc")},
        {"a\\u4E2Db", std::string("a\xE4\xB8\xAD" "b")},
        {"\\ud83d\\ude00", std::string("\xF0\x9F\x98\x80")},
        {"\\\\u0041", std::string("\\u0041")},
        {"\\uD83D", std::nullopt},       // a lone high surrogate
        {"\\uDE00x", std::nullopt},      // a lone low surrogate
        {"\\u12", std::nullopt},         // too short
        {"\\x41", std::nullopt},         // no such escape
        {"\\uZZZZ", std::nullopt},
        {"\xE4\xB8\xAD", std::nullopt},  // not 7-bit ASCII
        {"", std::string()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NBEmojiString::emojiImage(c.escaped), c.text) << c.escaped;
    }
    EXPECT_EQ(NBEmojiString::emojiText("a\\中😀"), std::string("a\\\\\\u4E2D\\uD83D\\uDE00"));
    EXPECT_EQ(NBEmojiString::emojiText("\xFF"), std::nullopt);
}

TEST(CommunityRecordTest, DeleteKeyTakesWholeEmojiAndNeverHalfAPair)
{
    const std::string flag = "\xF0\x9F\x87\xA8\xF0\x9F\x87\xB3";             // two regional indicators
    const std::string thumbTone = "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD";        // thumbs up, medium skin
    const std::string heartSelector = "\xE2\x9D\xA4\xEF\xB8\x8F";            // U+2764 U+FE0F
    const std::string face = "\xF0\x9F\x98\x80";
    const std::string rocketOutside = "\xF0\x9F\xA6\x80";                    // U+1F980, in 1F900-1F9FF
    const std::string mahjong = "\xF0\x9F\x80\x84";                          // U+1F004, no range of ours
    struct Case {
        const char* name;
        std::string text;
        size_t location;
        size_t length;
        std::optional<std::string> after;
        size_t caret;
    };
    const Case cases[] = {
        {"flag", "ab" + flag, 6, 0, std::string("ab"), 2},
        {"skin tone", "x" + thumbTone, 5, 0, std::string("x"), 1},
        {"presentation selector", heartSelector + "y", 2, 0, std::string("y"), 0},
        {"plain face", "hi" + face, 4, 0, std::string("hi"), 2},
        {"supplemental symbol", rocketOutside, 2, 0, std::string(), 0},
        {"letter", "abc", 2, 0, std::string("ac"), 1},
        {"chinese", "中文", 2, 0, std::string("中"), 1},
        {"selection", "abcdef", 1, 3, std::string("aef"), 1},
        {"selection over an emoji", "a" + face + "b", 1, 2, std::string("ab"), 1},
        {"very start", "abc", 0, 0, std::nullopt, 0},
        // A pair outside the emoji ranges still goes whole.
        {"other pair", "a" + mahjong, 3, 0, std::string("a"), 1},
        // Three indicators: the first two pair up, the third stands alone and goes whole.
        {"odd indicator", flag + "\xF0\x9F\x87\xA8", 6, 0, flag, 4},
        // Caret between the two halves of a flag: the match does not end there.
        {"inside a flag", flag, 2, 0, std::string("\xF0\x9F\x87\xB3"), 0},
    };
    for (const auto& c : cases) {
        auto result = NBInputEditing::deleteBackward(u16(c.text), c.location, c.length);
        ASSERT_EQ(result.has_value(), c.after.has_value()) << c.name;
        if (result) {
            EXPECT_EQ(u8(result->text), *c.after) << c.name;
            EXPECT_EQ(result->caret, c.caret) << c.name;
        }
    }
}

TEST(CommunityRecordTest, EmojiReplacesTheSelectionAndTheCaretFollowsIt)
{
    const std::u16string face = u"\U0001F620";
    struct Case {
        std::u16string text;
        size_t location;
        size_t length;
        std::u16string after;
        size_t caret;
    };
    const Case cases[] = {
        {u"", 0, 0, face, 2},
        {u"abc", 1, 1, u"a" + face + u"c", 3},
        {u"abc", 3, 0, u"abc" + face, 5},
        {u"abc", 1, 99, u"a" + face, 3},
        {u"abc", 9, 0, u"abc" + face, 5},
    };
    for (const auto& c : cases) {
        auto result = NBInputEditing::insert(c.text, c.location, c.length, face);
        EXPECT_EQ(result.text, c.after);
        EXPECT_EQ(result.caret, c.caret);
    }
}
