// The input boxes' parts that need no window: configuration reading, the length cut, and the
// headless run that has no boxes.

#include "runtime/bootstrap/InputBoxConfig.h"
#include "runtime/bootstrap/InputBoxImp.h"
#include "runtime/bootstrap/TextInputBox.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvan::test {
namespace {

TEST(InputBoxConfigTest, ReadsTheKeysAndTreatsMissingOnesSoundly)
{
    const InputBoxConfig full = InputBoxConfig::parse(
        "{\"inputType\":\"password\",\"x\":20,\"y\":30.5,\"width\":100,\"height\":24,\"font_size\":16,"
        "\"font_color\":16711680,\"maxLength\":5,\"returnType\":1,\"textAlign\":\"center\",\"scaleX\":2}");
    EXPECT_EQ(full.inputType, "password");
    EXPECT_EQ(full.y, 30.5);
    EXPECT_EQ(full.fontColor, 0xFF0000u);
    EXPECT_EQ(full.maxLength, 5);
    EXPECT_EQ(InputBoxConfig::textAlignCode(full.textAlign), 1);
    EXPECT_FALSE(full.text);

    // No object, or no limit given: every key missing, and no limit (the field is not emptied).
    for (const char* text : {"", "[1]", "nonsense", "{}", "{\"maxLength\":\"3\"}"}) {
        const InputBoxConfig config = InputBoxConfig::parse(text);
        EXPECT_EQ(config.maxLength, -1) << text;
        EXPECT_FALSE(config.fontColor) << text;
        EXPECT_EQ(InputBoxConfig::textAlignCode(config.textAlign), 0) << text;
    }
    EXPECT_EQ(InputBoxConfig::textAlignCode(std::string("right")), 2);
}

TEST(InputBoxConfigTest, LimitCutsAtWholeCharactersInUtf16Units)
{
    struct Case {
        const char* text;
        size_t units;
        const char* cut;
    };
    const Case cases[] = {
        {"abcdef", 3, "abc"},
        {"ab", 5, "ab"},
        {"\xe4\xbd\xa0\xe5\xa5\xbd!", 2, "\xe4\xbd\xa0\xe5\xa5\xbd"}, // two CJK characters, one unit each
        {"a\xf0\x9f\x98\x80", 2, "a"},                                  // an emoji is two units: it does not fit
        {"a\xf0\x9f\x98\x80", 3, "a\xf0\x9f\x98\x80"},
        {"abc", 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cutToUtf16Units(c.text, c.units), c.cut) << c.text << " " << c.units;
}

TEST(InputBoxImpTest, HeadlessRunsHaveNoBoxesAndSaySoOnce)
{
    int reports = 0, ends = 0;
    InputBoxImp boxes(nullptr, [&](const std::string&) { ++reports; }, [&] { ++ends; });
    testing::internal::CaptureStderr();
    boxes.enterEditing("{\"x\":1}", false);
    boxes.enterEditing("{\"x\":1}", true);
    boxes.exitEditing();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(boxes.box(false), nullptr);
    EXPECT_FALSE(boxes.editing());
    const std::string line = "text input: no window in this run, so input elements get no native text box";
    EXPECT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(log.find(line), log.rfind(line)) << "one line, not one per request";
    EXPECT_EQ(reports + ends, 0);
}

} // namespace
} // namespace tolvan::test
