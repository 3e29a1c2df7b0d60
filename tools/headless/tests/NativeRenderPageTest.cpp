// Browser pages on the native display list ("nativeRender"), run end to end by
// tolvan-headless from a local server (tools/headless/tests/data/native-render): the stage,
// built through the command buffer and drawn by nrRender, must match its golden PNG (made once
// by make-golden.sh in that folder), and the page's own checks of nrLocalToGlobal and of an
// offset nrRenderDisplayObject must hold. The second page builds one scene through the
// bootstrap's NativeDisplayObject and again as raw command words: the words and the pixels of
// the two must agree.

#include "tools/headless/tests/support/RgbaImage.h"
#include "tools/testing/LocalServer.h"
#include "tools/testing/ShellCommand.h"
#include "tools/testing/TempHome.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvan::test {
namespace {

const std::string kPageDir = LocalServer::sourcePath("tools/headless/tests/data/native-render");

class NativeRenderPageTest : public ::testing::Test {
protected:
    ShellCommand run(const std::string& option, const std::string& shot, const std::string& page = "/index.html",
                     const std::string& size = "96x96", int frames = 20)
    {
        return ShellCommand::run(std::string(TOLVAN_HEADLESS_BIN) + " --size " + size + " --frames " + std::to_string(frames)
                                 + " --timeout 30 --option " + option + " --screenshot " + shot + " " + server.url(page)
                                 + " 2>/dev/null");
    }
    // The scene of display-object.html: its atlas downloads while the frames are counted, so
    // they are many, for a busy machine.
    ShellCommand runScene(const std::string& query, const std::string& shot)
    {
        return run("nativeRender=true", shot, "/display-object.html" + query, "128x128", 90);
    }
    TempHome home;
    LocalServer server {{"python3", LocalServer::sourcePath("tools/testing/page_server.py"), kPageDir}};
};

TEST_F(NativeRenderPageTest, StageDrawnByNrRenderMatchesTheGolden)
{
    const std::string shot = home.file("shot.png");
    // "true" rather than "YES": the option reads by the boolean rule everywhere.
    const ShellCommand page = run("nativeRender=true", shot);
    ASSERT_EQ(page.status, 0) << page.out;
    EXPECT_TRUE(hasLine(page.out, "@onState {\"state\":\"running\"}")) << page.out;
    EXPECT_EQ(page.out.find("@onJSError"), std::string::npos) << page.out;
    for (const char* line : {"JS:INFO:localToGlobal 20.000000,0.000000", "JS:INFO:text width true bitmap -1",
                             "JS:INFO:offset inside 48,96,255,255", "JS:INFO:offset outside 0,0,0,0"})
        EXPECT_TRUE(hasLine(page.out, line)) << line << "\n" << page.out;

    RgbaImage ours, golden;
    ASSERT_TRUE(readPng(shot, ours)) << page.out;
    ASSERT_TRUE(readPng(kPageDir + "/golden.png", golden));
    ASSERT_EQ(ours.width, golden.width);
    ASSERT_EQ(ours.height, golden.height);
    // Glyph edges may move by a step with another build of the fonts: a pixel counts as
    // different past 12 levels in any channel, and at most 1% may differ.
    const int different = differentPixels(ours, golden, 12, 4);
    EXPECT_LE(different, ours.width * ours.height / 100) << different << " pixels differ";
}

// The line of `out` that starts with `prefix`; empty when there is none.
std::string lineStartingWith(const std::string& out, const std::string& prefix)
{
    const size_t at = out.find("\n" + prefix);
    if (at == std::string::npos)
        return {};
    return out.substr(at + 1, out.find('\n', at + 1) - at - 1);
}

TEST_F(NativeRenderPageTest, SceneWrittenThroughNativeDisplayObjectDrawsAsItsRawWords)
{
    const std::string writerShot = home.file("writer.png"), rawShot = home.file("raw.png");
    const ShellCommand writer = runScene("", writerShot);
    const ShellCommand raw = runScene("?raw", rawShot);
    for (const ShellCommand* page : {&writer, &raw}) {
        ASSERT_EQ(page->status, 0) << page->out;
        EXPECT_EQ(page->out.find("@onJSError"), std::string::npos) << page->out;
        EXPECT_EQ(page->out.find("JS:ERROR"), std::string::npos) << page->out;
    }
    const std::string words = lineStartingWith(writer.out, "JS:INFO:words ");
    EXPECT_FALSE(words.empty()) << writer.out;
    EXPECT_EQ(words, lineStartingWith(raw.out, "JS:INFO:words ")) << "the writer's words differ from the raw ones";

    RgbaImage byWriter, byHand, golden;
    ASSERT_TRUE(readPng(writerShot, byWriter));
    ASSERT_TRUE(readPng(rawShot, byHand));
    ASSERT_TRUE(readPng(kPageDir + "/display-object-golden.png", golden));
    ASSERT_EQ(byWriter.width, byHand.width);
    ASSERT_EQ(byWriter.height, byHand.height);
    EXPECT_EQ(differentPixels(byWriter, byHand, 0, 4), 0);
    // The disc drawn into a render surface shows through the bitmap data of that surface.
    const auto disc = byWriter.at(100, 100);
    EXPECT_TRUE(disc[0] < 40 && disc[1] > 200 && disc[2] < 40) << int(disc[0]) << "," << int(disc[1]) << "," << int(disc[2]);
    ASSERT_EQ(byWriter.width, golden.width);
    ASSERT_EQ(byWriter.height, golden.height);
    // As above: glyph edges may move with another build of the fonts.
    const int different = differentPixels(byWriter, golden, 12, 4);
    EXPECT_LE(different, byWriter.width * byWriter.height / 100) << different << " pixels differ";
}

// The same scene with a two-stop linear gradient fill on the graphics node: words and pixels are
// compared as above. (A gradient fill once overran its stops in Debug and sanitizer builds,
// where two structs of one name met in one program.)
TEST_F(NativeRenderPageTest, GradientSceneWrittenThroughNativeDisplayObjectDrawsAsItsRawWords)
{
    const std::string writerShot = home.file("writer.png"), rawShot = home.file("raw.png");
    const ShellCommand writer = runScene("?gradient", writerShot);
    const ShellCommand raw = runScene("?raw+gradient", rawShot);
    for (const ShellCommand* page : {&writer, &raw}) {
        ASSERT_EQ(page->status, 0) << page->out;
        EXPECT_EQ(page->out.find("JS:ERROR"), std::string::npos) << page->out;
    }
    const std::string words = lineStartingWith(writer.out, "JS:INFO:words ");
    EXPECT_FALSE(words.empty()) << writer.out;
    EXPECT_EQ(words, lineStartingWith(raw.out, "JS:INFO:words "));
    RgbaImage byWriter, byHand;
    ASSERT_TRUE(readPng(writerShot, byWriter));
    ASSERT_TRUE(readPng(rawShot, byHand));
    EXPECT_EQ(differentPixels(byWriter, byHand, 0, 4), 0);
    // Red at the rectangle's left end, blue at its right (the node spans x 64-112, y 44-60).
    const auto left = byWriter.at(66, 46), right = byWriter.at(110, 46);
    EXPECT_TRUE(left[0] > 200 && left[2] < 60) << int(left[0]) << "," << int(left[2]);
    EXPECT_TRUE(right[2] > 200 && right[0] < 60) << int(right[0]) << "," << int(right[2]);
}

} // namespace
} // namespace tolvan::test
