#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

#include "runtime/graphics/displaylist/DisplayList.h"
#include "runtime/graphics/displaylist/TextFieldNode.h"
#include "support/FakeTextMeasure.h"

namespace tolvan {
namespace {

uint32_t floatWord(float value)
{
    uint32_t word;
    std::memcpy(&word, &value, 4);
    return word;
}

struct TextFixture : ::testing::Test {
    TextFixture() { list.textMeasure = testing::fakeTextMeasure(); }
    // Font size 10: ASCII 5 wide, other characters 10.
    TextFieldNode* text(const std::string& value, float fieldWidth = -1, bool wordWrap = false)
    {
        auto* node = static_cast<TextFieldNode*>(list.createNode(7, nullptr));
        node->setWordProperty(TextFieldNode::FontSize, floatWord(10));
        node->setWordProperty(TextFieldNode::FieldWidth, floatWord(fieldWidth));
        node->setWordProperty(TextFieldNode::WordWrap, wordWrap ? 1 : 0);
        node->setText(value);
        return node;
    }
    static std::vector<std::string> lineTexts(TextFieldNode& node)
    {
        node.getLinesArr();
        std::vector<std::string> texts;
        for (const auto& line : node.lines) {
            std::string joined;
            for (const auto& piece : line.pieces)
                joined += piece.text;
            texts.push_back(joined);
        }
        return texts;
    }
    DisplayList list;
};

TEST_F(TextFixture, LinesBreakAndWrap)
{
    struct Case {
        const char* name;
        std::string text;
        float fieldWidth;
        bool wordWrap;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"CR LF is one break", "a\r\nb", -1, false, {"a", "b"}},
        {"LF LF is two", "a\n\nb", -1, false, {"a", "", "b"}},
        {"LF CR is one", "a\n\rb", -1, false, {"a", "b"}},
        {"width -1 never wraps", "hello world again", -1, true, {"hello world again"}},
        {"English wraps at spaces", "hello world again", 58, true, {"hello world", " again"}},
        {"without word wrap it cuts at characters", "hello world", 30, false, {"hello ", "world"}},
        {"Chinese wraps at characters", "你好世界和平", 30, true, {"你好世", "界和平"}},
        {"a character wider than the field stands alone", "你好", 5, true, {"你", "好"}},
        {"field width 0 gives no lines", "abc", 0, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextFieldNode* node = text(c.text, c.fieldWidth, c.wordWrap);
        EXPECT_EQ(lineTexts(*node), c.lines);
    }
}

// A wrapped paragraph is shaped once, however many lines it makes: laying it out line by line
// with a measure of the rest of it, and a search that measures again, made a long text's
// layout worse than quadratic. Each row counts what the layout asked the measure for.
TEST_F(TextFixture, WrappedParagraphsAreShapedOnceEach)
{
    struct Case {
        const char* name;
        std::string text;
        size_t paragraphs;
    };
    std::string latin, cjk;
    for (int i = 0; i < 400; ++i)
        latin += "word" + std::to_string(i) + " ";
    for (int i = 0; i < 300; ++i)
        cjk += "汉字排版";
    const Case cases[] = {
        {"Latin, one paragraph", latin, 1},
        {"CJK, one paragraph", cjk, 1},
        {"three paragraphs", latin + "\n" + cjk + "\r\n" + latin, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        size_t shaped = 0, shapedBytes = 0, measured = 0;
        TextMeasure counting = testing::fakeTextMeasure();
        const TextMeasure plain = testing::fakeTextMeasure();
        counting.measureWidth = [&](const std::string& text, const std::string& family, bool bold, bool italic, float size) {
            ++measured;
            return plain.measure(text, family, bold, italic, size);
        };
        counting.prefixWidthsOf = [&](std::string_view text, const std::string& family, bool bold, bool italic, float size,
                                      std::vector<float>& out) {
            ++shaped;
            shapedBytes += text.size();
            TextMeasure byCharacters = plain;
            byCharacters.prefixWidths(text, family, bold, italic, size, out);
        };
        list.textMeasure = counting;
        TextFieldNode* node = text(c.text, 200, true);
        const std::vector<std::string> lines = lineTexts(*node);
        EXPECT_GT(lines.size(), 10u);
        const size_t breakBytes = size_t(std::count_if(c.text.begin(), c.text.end(), [](char b) { return b == '\n' || b == '\r'; }));
        EXPECT_EQ(shaped, c.paragraphs);
        EXPECT_EQ(shapedBytes + breakBytes, c.text.size());
        EXPECT_EQ(measured, 0u);
        // And no text is lost between the lines.
        std::string joined;
        for (const std::string& line : lines)
            joined += line;
        EXPECT_EQ(joined.size() + breakBytes, c.text.size());
    }
}

TEST_F(TextFixture, MetricsOfTheLayout)
{
    TextFieldNode* node = text("ab\ncdef");
    node->setWordProperty(TextFieldNode::LineSpacing, 4);
    EXPECT_EQ(node->textWidth(), 20);
    EXPECT_EQ(node->textHeight(), 10 + 10 + 4);
    EXPECT_EQ(node->lines[1].charCount, 4);
    EXPECT_EQ(node->getWidth(), 20);

    // A single-line input is one font size high.
    node->setWordProperty(TextFieldNode::Type, 1);
    EXPECT_EQ(node->textHeight(), 10);
}

TEST_F(TextFixture, ScrollVChoosesTheFirstDrawnLine)
{
    TextFieldNode* node = text("1\n2\n3\n4\n5");
    node->setWordProperty(TextFieldNode::Type, 1);
    node->setWordProperty(TextFieldNode::FieldHeight, floatWord(10));
    node->setWordProperty(TextFieldNode::ScrollV, 3);
    node->prepareTextDraw();
    ASSERT_EQ(node->drawItems.size(), 1u);
    EXPECT_EQ(node->drawItems[0].piece.text, "3");
}

TEST_F(TextFixture, DrawItemsAlignAndUnderline)
{
    TextFieldNode* node = text("ab", 40);
    node->setWordProperty(TextFieldNode::HorizontalAlign, 2); // center
    node->setWordProperty(TextFieldNode::FieldHeight, floatWord(30));
    node->setWordProperty(TextFieldNode::VerticalAlign, 1); // bottom
    TextElementSource underlined;
    underlined.text = "ab";
    underlined.hasStyle = true;
    underlined.underline = 1;
    underlined.textColour = 0xFF0000;
    node->setTextFlow({underlined});
    node->prepareTextDraw();
    ASSERT_EQ(node->drawItems.size(), 1u);
    EXPECT_EQ(node->drawItems[0].x, 15);
    EXPECT_EQ(node->drawItems[0].y, 25); // the middle of the line at the bottom
    ASSERT_EQ(node->underlines.size(), 1u);
    EXPECT_EQ(node->underlines[0].rgba, 0xFF0000FFu);
    ASSERT_TRUE(node->borderNode);
    EXPECT_EQ(node->borderNode->paths.size(), 1u);
}

TEST_F(TextFixture, StyledElementsKeepTheirFirstSize)
{
    TextFieldNode* node = text("");
    TextElementSource styled;
    styled.text = "ab";
    styled.hasStyle = true;
    TextElementSource plain;
    plain.text = "cd";
    node->setTextFlow({styled, plain});
    EXPECT_EQ(node->textWidth(), 20);
    node->setWordProperty(TextFieldNode::FontSize, floatWord(20));
    // The styled element took size 10 for good; the plain one follows the node.
    EXPECT_EQ(node->textWidth(), 10 + 20);
}

TEST_F(TextFixture, CustomFontsMapFamilies)
{
    list.setCustomFont("Game", "/fonts/game.ttf");
    TextFieldNode* node = text("x");
    node->setFontFamily("Game");
    EXPECT_EQ(node->fontFamily, "/fonts/game.ttf");
    node->setFontFamily("Other");
    EXPECT_EQ(node->fontFamily, "Other");
}

TEST(TextBreaks, PositionsAtBoundariesButNotBeforeClosingPunctuation)
{
    EXPECT_EQ(textBreakPositions("hi there"), (std::vector<size_t>{0, 2, 3, 8}));
    EXPECT_EQ(textBreakPositions("hi, yo"), (std::vector<size_t>{0, 3, 4, 6}));
}

TEST(TextMeasureFallback, AnswersFixedValuesWithoutARenderer)
{
    TextMeasure none;
    EXPECT_EQ(none.measure("abc", "Arial", false, false, 12), 10);
    EXPECT_EQ(none.cut("abc", "Arial", false, false, 5, 12), 1);
}

} // namespace
} // namespace tolvan
