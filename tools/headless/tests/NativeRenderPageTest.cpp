// A browser page on the native display list ("nativeRender"), run end to end by
// tolvan-headless from a local server (tools/headless/tests/data/native-render): the stage,
// built through the command buffer and drawn by nrRender, must match golden.png (made once by
// make-golden.sh in that folder), and the page's own checks of nrLocalToGlobal and of an
// offset nrRenderDisplayObject must hold.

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
    ShellCommand run(const std::string& option, const std::string& shot)
    {
        return ShellCommand::run(std::string(TOLVAN_HEADLESS_BIN) + " --size 96x96 --frames 5 --timeout 30 --option " + option
                                 + " --screenshot " + shot + " " + server.url("/index.html") + " 2>/dev/null");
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

} // namespace
} // namespace tolvan::test
