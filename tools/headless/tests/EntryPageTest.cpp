// The entry page end to end: tolvan-headless loads a page from a local server, runs its
// inline and downloaded scripts with written markup, queries and tree changes, and prints
// the console lines in the order headless Chromium printed for the same page.

#include "tools/testing/LocalServer.h"
#include "tools/testing/ShellCommand.h"
#include "tools/testing/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace tolvan::test {
namespace {

const std::string kPageDir = LocalServer::sourcePath("runtime/dom/tests/data/dom/page");

struct RunnerRun {
    int status = -1;
    std::vector<std::string> lines;
};

RunnerRun runHeadless(const std::string& entry)
{
    RunnerRun run;
    const ShellCommand command =
        ShellCommand::run(std::string(TOLVAN_HEADLESS_BIN) + " --frames 1 --timeout 20 " + entry + " 2>/dev/null");
    run.status = command.status;
    std::istringstream stream(command.out);
    for (std::string line; std::getline(stream, line);)
        run.lines.push_back(line);
    return run;
}

// Console lines of the page (the runner prints them as "JS:INFO:text") and events.
std::vector<std::string> pageLines(const RunnerRun& run)
{
    std::vector<std::string> lines;
    for (const std::string& line : run.lines) {
        if (line.rfind("JS:INFO:", 0) == 0 && line.rfind("JS:INFO:game url:", 0) != 0)
            lines.push_back(line.substr(8));
        else if (line.rfind("@on", 0) == 0)
            lines.push_back(line);
    }
    return lines;
}

class EntryPageTest : public ::testing::Test {
protected:
    TempHome home;
    LocalServer server {{"python3", LocalServer::sourcePath("tools/testing/page_server.py"), kPageDir}};
};

TEST_F(EntryPageTest, ConsoleLinesComeInTheOrderChromiumPrints)
{
    std::vector<std::string> expected;
    std::ifstream file(kPageDir + "/expected_console.txt");
    for (std::string line; std::getline(file, line);)
        expected.push_back(line);
    ASSERT_FALSE(expected.empty());
    expected.push_back("@onState {\"state\":\"starting\"}");

    const RunnerRun run = runHeadless(server.url("/index.html"));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(pageLines(run), expected);
}

TEST_F(EntryPageTest, AMissingScriptIsReportedAndThePageGoesOn)
{
    // The runner ends at the load-error event, after the page went on past the script.
    const RunnerRun run = runHeadless(server.url("/missing-script.html"));
    const std::vector<std::string> lines = pageLines(run);
    const std::string error = "@onError {\"error\":\"load\",\"url\":\"" + server.url("/missing.js") + "\",\"code\":\"404\"}";
    EXPECT_NE(std::find(lines.begin(), lines.end(), error), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "after the missing script"), lines.end());
}

TEST_F(EntryPageTest, AMissingPageIsALoadError)
{
    const RunnerRun run = runHeadless(server.url("/no-such-page.html"));
    EXPECT_EQ(run.status, 2);
    const std::vector<std::string> lines = pageLines(run);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "@onError {\"error\":\"load\",\"url\":\"" + server.url("/no-such-page.html") + "\",\"code\":\"404\"}");
}

} // namespace
} // namespace tolvan::test
