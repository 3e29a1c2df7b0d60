#include "base/FrameTasks.h"
#include "base/RuntimeOptions.h"
#include "runtime/core/ExternalInterface.h"
#include "runtime/core/ScreenMetrics.h"
#include "runtime/graphics/gl/GLContext.h"
#include "runtime/graphics/gl/tests/support/HeadlessGL.h"
#include "runtime/graphics/overlay/FpsBoard.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace tolvan;

namespace {

constexpr uint32_t kWhite = 0xFFFFFF, kYellow = 0xFFFF00, kOrange = 0xFF8000, kRed = 0xFF0000;

class FpsBoardTest : public tolvan::test::HeadlessGLTest {
protected:
    void TearDown() override
    {
        FpsBoard::destroy();
        RuntimeOptions::clear();
        HeadlessGLTest::TearDown();
    }
};

TEST_F(FpsBoardTest, PanelSizesFollowTheViewHeight)
{
    struct Case {
        float viewHeight, lineHeight, textSize, width;
    };
    for (const Case c : {Case{320, 10, 7.5f, 100}, Case{768, 15, 12, 150}, Case{449, 14, 10.5f, 140}}) {
        FpsBoard board(320, c.viewHeight, 1);
        EXPECT_EQ(board.lineHeight(), c.lineHeight) << c.viewHeight;
        EXPECT_EQ(board.textSize(), c.textSize) << c.viewHeight;
        EXPECT_EQ(board.width(), c.width) << c.viewHeight;
        EXPECT_EQ(board.versionLabel().frame().y, 2 * c.lineHeight);
    }
}

TEST_F(FpsBoardTest, FigureTextAndColourByRates)
{
    struct Case {
        int nativeFps, gameFps, draws;
        const char* first;
        uint32_t colour;
    };
    const Case cases[] = {
        {-1, 59, 12, "FPS: 59", kOrange}, // outside debug mode: no native rate, always orange
        {60, 60, 3, "FPS: 60 / 60", kWhite},
        {57, 40, 3, "FPS: 57 / 40", kYellow},
        {40, 40, 3, "FPS: 40 / 40", kOrange},
    };
    FpsBoard board(1024, 768, 1);
    for (const Case& c : cases) {
        board.updateFPS(c.nativeFps, c.gameFps, c.draws);
        const auto& lines = board.fpsLabel().lines();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].text, c.first);
        EXPECT_EQ(lines[1].text, "Draw: " + std::to_string(c.draws));
        EXPECT_EQ(lines[0].rgb, c.colour) << c.first;
    }
}

TEST_F(FpsBoardTest, VersionLineNamesTheFrameworkWhenSet)
{
    EXPECT_EQ(FpsBoard(1024, 768, 1).versionLabel().lines().at(0).text, "[1.0.1]");
    RuntimeOptions::set("tolvan.frameworkVersion", "5.2.1");
    EXPECT_EQ(FpsBoard(1024, 768, 1).versionLabel().lines().at(0).text, "[1.0.1][5.2.1]");
}

TEST_F(FpsBoardTest, GameStartedGoesOutOnceWhenTheGameFirstDrawsEvenWithoutPanel)
{
    openFrameTasks();
    std::vector<std::string> sent;
    setRuntimeInterface("@tolvanGameStarted", [&](const std::string& value) { sent.push_back(value); });
    FpsBoard::resetGameStartedForTesting();
    ASSERT_EQ(FpsBoard::instance(), nullptr);
    for (int gameFps : {0, 1, 60}) {
        FpsBoard::update({-1, gameFps, 0, 0.016});
        runFrameTasks();
    }
    EXPECT_EQ(sent, std::vector<std::string>{"-1"});
    clearRuntimeInterfaces();
    closeFrameTasks();
}

TEST_F(FpsBoardTest, LogLinesWaitForRoomAndExpireWithFrameTime)
{
    RuntimeOptions::set("tolvan.fpsLogTime", "3");
    // 120 points high: lines of 4 points, the log starts at 12 and has 108 points of room.
    FpsBoard::initWithEnabled(true, 400, 120, 1);
    FpsLog& log = FpsBoard::instance()->log();
    FpsBoard::sendFpsLog("", 0); // nothing for an empty text
    FpsBoard::sendFpsLog("first\n", 0);
    EXPECT_EQ(log.displayCount(), 1);
    EXPECT_EQ(log.label().lines().at(0).text, "first");
    EXPECT_EQ(log.label().frame().y, 12);
    EXPECT_EQ(log.label().frame().height, 4);

    FpsBoard::update({-1, 0, 0, 0.5});
    FpsBoard::update({-1, 0, 0, 5.0}); // a long frame counts as one second
    std::string tall;
    for (int i = 0; i < 27; ++i)
        tall += "row\n";
    FpsBoard::sendFpsLog(tall, 2); // 108 points: waits behind the first line
    EXPECT_EQ(log.displayCount(), 1);
    EXPECT_EQ(log.pending(), 1u);
    // While no frames run (paused) nothing expires, however long it takes.
    FpsBoard::update({-1, 0, 0, 1.0});
    EXPECT_EQ(log.displayCount(), 1) << "two seconds of a three-second line";
    EXPECT_EQ(log.pending(), 1u);
    FpsBoard::update({-1, 0, 0, 1.0});
    EXPECT_EQ(log.displayCount(), 1) << "the first went, the tall one took its place";
    EXPECT_EQ(log.pending(), 0u);
    EXPECT_EQ(log.label().lines().size(), 27u);
    EXPECT_EQ(log.label().lines().at(0).rgb, kRed);
    FpsBoard::update({-1, 0, 0, 1.0});
    EXPECT_EQ(log.displayCount(), 0);
    EXPECT_EQ(log.label().frame().height, 0);
}

// A line wider than the view wraps at its width: between words where they fit, inside a word
// (never inside a character) where one word alone is wider.
TEST_F(FpsBoardTest, LongLogLinesWrapAtTheViewWidth)
{
    // 120 points high and 70 wide: lines of 4 points in 3-point text.
    FpsBoard::initWithEnabled(true, 70, 120, 1);
    FpsLog& log = FpsBoard::instance()->log();
    const std::string text = "Network Error: http://127.0.0.1:47000/assets/\xC3\xA9t\xC3\xA9/sprites/atlas-0001.png Response Code: 404";
    FpsBoard::sendFpsLog(text + "\nshort\n", 2);
    const std::vector<LabelLine>& lines = log.label().lines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines.front().text, "Network Error:");
    EXPECT_EQ(lines.back().text, "short");
    std::string joined;
    for (const LabelLine& line : lines) {
        EXPECT_LE(log.label().measure(line.text), 70) << line.text;
        EXPECT_FALSE(line.text.empty());
        EXPECT_EQ(line.rgb, kRed);
        joined += line.text;
    }
    std::string unspaced = text + "short";
    std::erase(unspaced, ' ');
    EXPECT_EQ(joined.size() - size_t(std::count(joined.begin(), joined.end(), ' ')), unspaced.size());
    EXPECT_EQ(log.label().frame().height, 4 * float(lines.size()));
    EXPECT_LE(log.label().frame().width, 70);
}

// How many pixels of the box (x, y, w, h; top-left origin) are light ink.
int inkIn(const std::vector<uint8_t>& pixels, int screenWidth, int screenHeight, int x, int y, int w, int h)
{
    int count = 0;
    for (int row = y; row < y + h; ++row)
        for (int column = x; column < x + w; ++column) {
            const uint8_t* p = &pixels[(size_t(screenHeight - 1 - row) * size_t(screenWidth) + size_t(column)) * 4];
            count += p[0] > 180 ? 1 : 0; // red is high only in the text (white, yellow, orange)
        }
    return count;
}

TEST_F(FpsBoardTest, PanelDrawsItsFiguresAndLogOverTheScreen)
{
    constexpr int kWidth = 320, kHeight = 480;
    screenMetrics().setDevicePixelRatio(2);
    screenMetrics().setWindowSize(kWidth / 2, kHeight / 2);
    auto screen = std::make_unique<GLContext>();
    screen->makeContextCurrent();
    screen->layoutFramebuffer(kWidth, kHeight);
    glClearColor(0, 0, 0.5f, 1);
    glClear(GL_COLOR_BUFFER_BIT);

    // 240 points high: lines of 8 points (16 pixels), panel 80 points wide.
    FpsBoard::initWithEnabled(true, kWidth / 2, kHeight / 2, 2);
    FpsBoard::update({-1, 59, 12, 0.016});
    FpsBoard::sendFpsLog("log line\n", 1);
    ASSERT_TRUE(FpsBoard::draw(*screen));
    glBindFramebuffer(GL_FRAMEBUFFER, screen->getDefaultFramebuffer());
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());

    // Ink in each line box: figures, draw calls, versions, the log line; none right of them.
    for (int line = 0; line < 4; ++line)
        EXPECT_GT(inkIn(pixels, kWidth, kHeight, 0, line * 16, 160, 16), 20) << "line " << line;
    EXPECT_EQ(inkIn(pixels, kWidth, kHeight, 170, 0, 150, 64), 0);
    EXPECT_EQ(inkIn(pixels, kWidth, kHeight, 0, 80, 320, 400), 0);
    // The figures' box is tinted red over the game's blue.
    const uint8_t* corner = &pixels[(size_t(kHeight - 1) * kWidth + 158) * 4];
    EXPECT_GT(corner[0], 50);
    EXPECT_GT(corner[2], 80);
    FpsBoard::destroy();
    screen.reset();
}

} // namespace
