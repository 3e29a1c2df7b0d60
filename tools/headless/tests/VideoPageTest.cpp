// A browser-mode page with a video element, run by tolvan-headless: clips of solid red, made
// here with GStreamer, play full screen over a game that draws blue in every frame. The
// screenshot, read back at the end of the run, shows whether the movie or the game is on top
// after the clip ended and after each thing a game does to take a movie away; files that are
// missing or cannot be decoded reach the element's listeners and its onerror alike.

#include "tools/headless/tests/support/RgbaImage.h"
#include "tools/testing/LocalServer.h"
#include "tools/testing/ShellCommand.h"
#include "tools/testing/TempHome.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

namespace tolvan::test {
namespace {

using Lines = std::vector<std::string>;

class VideoPageTest : public testing::Test {
protected:
    void SetUp() override
    {
        const std::string clip = " ! video/x-raw,width=64,height=48,framerate=20/1 ! vp8enc ! webmmux ! filesink location=";
        const ShellCommand make = ShellCommand::run(
            "mkdir -p " + site + " && cp " + LocalServer::sourcePath("tools/headless/tests/data/video/index.html") + " "
            + site + " && gst-launch-1.0 -q videotestsrc pattern=red num-buffers=10" + clip + site + "/clip.webm"
            + " && gst-launch-1.0 -q videotestsrc pattern=red num-buffers=200" + clip + site + "/long.webm 2>&1");
        ASSERT_EQ(make.status, 0) << make.out;
        std::ofstream(site + "/broken.webm") << "not a movie, only text that happens to end in .webm";
    }

    // Runs the page with `action` and returns what it logged.
    Lines run(const std::string& action)
    {
        LocalServer server {{"python3", LocalServer::sourcePath("tools/testing/page_server.py"), site}};
        const ShellCommand run = ShellCommand::run(std::string(TOLVAN_HEADLESS_BIN) + " --size 64x48 --frames 120 --timeout 60"
                                                   + " --screenshot " + shot + " '"
                                                   + server.url("/index.html" + (action.empty() ? "" : "?" + action))
                                                   + "' 2>/dev/null");
        EXPECT_EQ(run.status, 0) << run.out;
        Lines lines;
        std::istringstream stream(run.out);
        for (std::string line; std::getline(stream, line);) {
            if (line.rfind("JS:INFO:video: ", 0) == 0)
                lines.push_back(line.substr(std::string("JS:INFO:video: ").size()));
        }
        return lines;
    }

    // The centre of the last frame: the movie's red, or the game's blue (as the clip's colour
    // comes through its YUV coding, within a margin).
    bool showsMovie()
    {
        RgbaImage image;
        EXPECT_TRUE(readPng(shot, image));
        const auto centre = image.at(32, 24);
        if (centre[0] > 200 && centre[1] < 60 && centre[2] < 60)
            return true;
        EXPECT_TRUE(centre[0] < 60 && centre[1] < 60 && centre[2] > 200)
            << "neither movie nor game: " << int(centre[0]) << "," << int(centre[1]) << "," << int(centre[2]);
        return false;
    }

    TempHome home;
    const std::string site = home.file("site");
    const std::string shot = home.file("shot.png");
};

// Once the movie is done with, by its end or by the game, the game is on the screen again.
TEST_F(VideoPageTest, MovieLeavesTheScreenWhenItEndsOrIsTakenAway)
{
    struct Case {
        const char* action;
        Lines lines;
    };
    const Case cases[] = {
        {"", {"canplay 0.5", "volume 0.5", "ended"}},
        {"pause", {"canplay 10.0", "volume 0.5", "action pause"}},
        {"remove", {"canplay 10.0", "volume 0.5", "action remove"}},
        // Another file, loaded and not played.
        {"newsrc", {"canplay 10.0", "volume 0.5", "action newsrc"}},
        {"fail", {"canplay 10.0", "volume 0.5", "action fail", "error", "onerror"}},
        {"drop", {"canplay 0.5", "volume 0.5", "action drop", "ended"}},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.action);
        EXPECT_EQ(run(item.action), item.lines);
        EXPECT_FALSE(showsMovie());
    }
}

TEST_F(VideoPageTest, PausedMovieShowsAgainWhenItPlays)
{
    EXPECT_EQ(run("resume"), (Lines {"canplay 10.0", "volume 0.5", "action resume", "play again"}));
    EXPECT_TRUE(showsMovie());
}

// A file the server does not have and one that is no movie: the listeners and the element's own
// handler hear each once.
TEST_F(VideoPageTest, MissingOrUndecodableClipRaisesErrorAndOnerror)
{
    for (const char* action : {"missing", "broken"}) {
        SCOPED_TRACE(action);
        EXPECT_EQ(run(action), (Lines {"error", "onerror"}));
    }
}

} // namespace
} // namespace tolvan::test
