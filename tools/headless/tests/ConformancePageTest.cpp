// The conformance page end to end (requests, script elements, localStorage, indexedDB,
// WebSocket): tolvan-headless loads it from a local server that echoes requests and sets a
// cookie, with a local WebSocket server beside it (its port in the page's query), and prints
// the page's lines as headless Chromium printed them for the same page
// (tests/data/conformance/expected-chromium.txt, recorded by its make-expected.sh). A new section of the page is a script beside the others.

#include "tools/testing/LocalServer.h"
#include "tools/testing/ShellCommand.h"
#include "tools/testing/TempHome.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace tolvan::test {
namespace {

const std::string kPageDir = LocalServer::sourcePath("tools/headless/tests/data/conformance");

TEST(ConformancePageTest, LinesMatchChromium)
{
    TempHome home;
    LocalServer server {{"python3", LocalServer::sourcePath("tools/testing/page_server.py"), "--conformance", kPageDir}};
    LocalServer sockets {{"/usr/bin/python3", LocalServer::sourcePath("tools/testing/websocket_server.py")}};
    std::vector<std::string> expected;
    std::ifstream file(kPageDir + "/expected-chromium.txt");
    for (std::string line; std::getline(file, line);)
        expected.push_back(line);
    ASSERT_FALSE(expected.empty());

    const ShellCommand command = ShellCommand::run(std::string(TOLVAN_HEADLESS_BIN) + " --frames 600 --timeout 120 "
                                                   + server.url("/index.html?socket=" + std::to_string(sockets.port()))
                                                   + " 2>/dev/null");
    EXPECT_EQ(command.status, 0);
    std::vector<std::string> lines;
    std::istringstream stream(command.out);
    const std::string prefix = "JS:INFO:conformance: ";
    for (std::string line; std::getline(stream, line);)
        if (line.rfind(prefix, 0) == 0)
            lines.push_back(line.substr(std::string("JS:INFO:").size()));
    EXPECT_EQ(lines, expected) << command.out;
    // Shader and data elements are not run, so the one script error reported is the throw of
    // the upgrade handler that the indexedDB section makes on purpose.
    size_t errors = 0;
    for (size_t at = command.out.find("@onJSError"); at != std::string::npos; at = command.out.find("@onJSError", at + 1))
        ++errors;
    EXPECT_EQ(errors, 1u) << command.out;
    EXPECT_NE(command.out.find("@onJSError Error: upgrade refused"), std::string::npos) << command.out;
}

// Two runs of the app over one home, as headless Chromium ran the page's two phases in one
// profile (tests/data/idb-persist/expected-chromium.txt, recorded by its make-expected.sh):
// what the first run stored in its SQLite file, the second reads back.
TEST(ConformancePageTest, IndexedDbKeepsWhatTheFirstRunStored)
{
    TempHome home;
    const std::string folder = LocalServer::sourcePath("tools/headless/tests/data/idb-persist");
    LocalServer server {{"python3", LocalServer::sourcePath("tools/testing/page_server.py"), folder}};
    std::vector<std::string> expected;
    std::ifstream file(folder + "/expected-chromium.txt");
    for (std::string line; std::getline(file, line);)
        expected.push_back(line);
    ASSERT_FALSE(expected.empty());

    std::vector<std::string> lines;
    std::string output;
    for (const char* phase : {"write", "read"}) {
        const ShellCommand command = ShellCommand::run(std::string(TOLVAN_HEADLESS_BIN) + " --frames 600 --timeout 120 "
                                                       + server.url("/index.html?phase=" + std::string(phase)) + " 2>&1");
        EXPECT_EQ(command.status, 0) << phase;
        output += command.out;
        std::istringstream stream(command.out);
        for (std::string line; std::getline(stream, line);)
            if (line.rfind("JS:INFO:persist: ", 0) == 0)
                lines.push_back(line.substr(std::string("JS:INFO:").size()));
    }
    EXPECT_EQ(lines, expected) << output;
    EXPECT_EQ(output.find("@onJSError"), std::string::npos) << output;

    // The wide record stays within SQLite's columns: the fields past the limit share one, and
    // the log says so once.
    EXPECT_NE(output.find("has reached SQLite's limit of 2000 columns"), std::string::npos) << output;
    const std::string database = home.file("Library/games/databases/persist");
    const ShellCommand columns = ShellCommand::run("sqlite3 '" + database + "' 'PRAGMA table_info(wide);' | wc -l");
    EXPECT_EQ(columns.out, "2000\n") << database;
}

} // namespace
} // namespace tolvan::test
