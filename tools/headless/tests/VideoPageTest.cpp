// A browser-mode page with a video element, run by tolvan-headless: a half-second clip of
// solid red, made here with GStreamer, is prepared, plays to "ended", and its last frame is on
// the screen, read back from the screenshot; a clip the server lacks raises "error".

#include "tools/headless/tests/support/RgbaImage.h"
#include "tools/testing/LocalServer.h"
#include "tools/testing/ShellCommand.h"
#include "tools/testing/TempHome.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace tolvan::test {
namespace {

class VideoPageTest : public testing::Test {
protected:
    void SetUp() override
    {
        const ShellCommand make = ShellCommand::run(
            "mkdir -p " + site + " && cp " + LocalServer::sourcePath("tools/headless/tests/data/video/index.html") + " "
            + site + " && gst-launch-1.0 -q videotestsrc pattern=red num-buffers=10 ! video/x-raw,width=64,height=48,framerate=20/1"
            + " ! vp8enc ! webmmux ! filesink location=" + site + "/clip.webm 2>&1");
        ASSERT_EQ(make.status, 0) << make.out;
    }

    // Runs the page with `query` and returns what it logged.
    std::vector<std::string> run(const std::string& query)
    {
        LocalServer server {{"python3", LocalServer::sourcePath("tools/testing/page_server.py"), site}};
        const ShellCommand run = ShellCommand::run(std::string(TOLVAN_HEADLESS_BIN) + " --size 64x48 --frames 120 --timeout 60"
                                                   + " --screenshot " + shot + " '" + server.url("/index.html" + query)
                                                   + "' 2>/dev/null");
        EXPECT_EQ(run.status, 0) << run.out;
        std::vector<std::string> lines;
        std::istringstream stream(run.out);
        for (std::string line; std::getline(stream, line);) {
            if (line.rfind("JS:INFO:video: ", 0) == 0)
                lines.push_back(line.substr(std::string("JS:INFO:video: ").size()));
        }
        return lines;
    }

    TempHome home;
    const std::string site = home.file("site");
    const std::string shot = home.file("shot.png");
};

TEST_F(VideoPageTest, ClipPlaysToEndedAndShowsItsFrame)
{
    EXPECT_EQ(run(""), (std::vector<std::string> {"canplay 0.5", "volume 0.5", "ended"}));

    // Red, as the clip's colour comes through its YUV coding.
    RgbaImage image;
    ASSERT_TRUE(readPng(shot, image));
    const auto centre = image.at(32, 24);
    EXPECT_GT(centre[0], 200);
    EXPECT_LT(centre[1], 60);
    EXPECT_LT(centre[2], 60);
}

// A file the server does not have reaches the element's listeners and its own handler once each.
TEST_F(VideoPageTest, MissingClipRaisesErrorOnce)
{
    EXPECT_EQ(run("?missing.webm"), (std::vector<std::string> {"error", "onerror"}));
}

} // namespace
} // namespace tolvan::test
