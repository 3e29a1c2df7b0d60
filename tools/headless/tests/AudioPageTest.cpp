// A browser-mode page with an audio element, run by tolvan-headless on OpenAL's silent back
// end: its duration, play to the end, a seek, a volume change and a missing file, printed as
// headless Chromium printed them for the same page (tests/data/audio/expected-chromium.txt,
// recorded by its make-expected.sh).

#include "tools/testing/LocalServer.h"
#include "tools/testing/ShellCommand.h"
#include "tools/testing/TempHome.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace tolvan::test {
namespace {

const std::string kPageDir = LocalServer::sourcePath("tools/headless/tests/data/audio");

TEST(AudioPageTest, LinesMatchChromium)
{
    TempHome home;
    LocalServer server {{"python3", LocalServer::sourcePath("tools/testing/page_server.py"), kPageDir}};
    std::vector<std::string> expected;
    std::ifstream file(kPageDir + "/expected-chromium.txt");
    for (std::string line; std::getline(file, line);)
        expected.push_back(line);
    ASSERT_FALSE(expected.empty());

    // The half-second tone plays in real time; 240 frames are at least four seconds.
    const ShellCommand command = ShellCommand::run(std::string(TOLVAN_HEADLESS_BIN) + " --frames 240 --timeout 60 "
                                                   + server.url("/index.html") + " 2>/dev/null");
    EXPECT_EQ(command.status, 0);
    std::vector<std::string> lines;
    std::string position;
    std::istringstream stream(command.out);
    for (std::string line; std::getline(stream, line);) {
        if (line.rfind("JS:INFO:audio: ", 0) == 0)
            lines.push_back(line.substr(std::string("JS:INFO:").size()));
        else if (line.rfind("JS:INFO:position: ", 0) == 0)
            position = line.substr(std::string("JS:INFO:position: ").size());
    }
    EXPECT_EQ(lines, expected) << command.out;
    // Chromium could not show this one (its page server sends no byte ranges).
    EXPECT_EQ(position, "0.25");
    EXPECT_EQ(command.out.find("@onJSError"), std::string::npos) << command.out;
}

} // namespace
} // namespace tolvan::test
