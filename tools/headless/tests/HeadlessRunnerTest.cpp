// The headless runner's command line, and the runner itself as a process: a mini-game entry
// with a plug-in from a zip, its output lines, the screenshot and the exit status.

#include "tools/headless/HeadlessOptions.h"
#include "tools/headless/HeadlessRunner.h"
#include "tools/headless/tests/support/RgbaImage.h"
#include "tools/testing/ShellCommand.h"
#include "tools/testing/TempHome.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <array>

#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace tolvan::test {
namespace {

struct ArgsRow {
    std::vector<const char*> args;
    bool ok;
};

TEST(HeadlessOptionsTest, ParsesTheCommandLine)
{
    const ArgsRow rows[] = {
        {{"e"}, true},
        {{}, false},
        {{"--mode", "minigame", "e"}, true},
        {{"--mode", "web", "e"}, false},
        {{"--size", "320x240", "e"}, true},
        {{"--size", "320", "e"}, false},
        {{"--size", "0x240", "e"}, false},
        {{"--option", "a=b", "--option", "c==d", "e"}, true},
        {{"--option", "=b", "e"}, false},
        {{"--frames", "3", "e"}, true},
        {{"--frames", "-1", "e"}, false},
        {{"--count-from", "running", "e"}, true},
        {{"--count-from", "drawn", "e"}, false},
        {{"--timeout", "0.5", "e"}, true},
        {{"--timeout", "x", "e"}, false},
        {{"--frames"}, false},
        {{"--what", "e"}, false},
        {{"--host", "h.json", "e"}, true},
        {{"e", "--host"}, false},
        {{"e", "f"}, false},
    };
    for (const ArgsRow& row : rows) {
        std::vector<const char*> argv = {"tolvan-headless"};
        argv.insert(argv.end(), row.args.begin(), row.args.end());
        HeadlessOptions options;
        std::string error;
        EXPECT_EQ(parseHeadlessArguments(int(argv.size()), argv.data(), options, error), row.ok)
            << (row.args.empty() ? "(none)" : row.args[0]) << ": " << error;
    }
    HeadlessOptions options;
    std::string error;
    const char* argv[] = {"x", "--size", "320x240", "--option", "k=v=w", "--frames", "7", "--bench", "--mode",
                          "minigame", "http://h/"};
    ASSERT_TRUE(parseHeadlessArguments(11, argv, options, error));
    EXPECT_EQ(options.width, 320);
    EXPECT_EQ(options.height, 240);
    EXPECT_EQ(options.options.at("k"), "v=w");
    EXPECT_EQ(options.frames, 7);
    EXPECT_FALSE(options.countFromRunning);
    EXPECT_TRUE(options.bench);
    EXPECT_TRUE(options.miniGame);
    EXPECT_EQ(options.entry, "http://h/");
}

ShellCommand runRunner(const std::string& arguments)
{
    return ShellCommand::run(std::string(TOLVAN_HEADLESS_BIN) + " " + arguments + " 2>/dev/null");
}

class HeadlessRunnerTest : public ::testing::Test {
protected:
    void makePlugin(const std::string& script)
    {
        std::ofstream(home.file("plugin.js")) << script;
        const std::string command = "cd " + home.path() + " && python3 -c \"import zipfile; z = zipfile.ZipFile('plugin.zip', 'w');"
                                    " z.write('plugin.js'); z.close()\"";
        ASSERT_EQ(system(command.c_str()), 0);
    }

    TempHome home;
};

TEST_F(HeadlessRunnerTest, MiniGameEntryRunsItsPluginAndReportsItsEvents)
{
    makePlugin("console.log('plugin loaded ' + typeof tolvan_native.launch);\n"
               "console.error('two\\nlines');\n");
    const ShellCommand run = runRunner("--mode minigame --size 320x240 --frames 3 --option pluginPath=" + home.file("plugin.zip") +
                              " --screenshot " + home.file("shot.png") + " http://127.0.0.1:9/game");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("TolvanRuntimeVersion:1.0.1(b199ebb4) "), std::string::npos) << run.out;
    EXPECT_TRUE(hasLine(run.out, "JS:INFO:plugin loaded function")) << run.out;
    EXPECT_TRUE(hasLine(run.out, "JS:ERROR:two")) << run.out;
    EXPECT_TRUE(hasLine(run.out, "lines")) << run.out;
    EXPECT_TRUE(hasLine(run.out, "@onState {\"state\":\"starting\"}")) << run.out;
    // The version line comes before the plug-in's line, which comes before the frames.
    EXPECT_LT(run.out.find("TolvanRuntimeVersion"), run.out.find("plugin loaded"));

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, home.file("shot.png").c_str())) << run.out;
    EXPECT_EQ(image.width, 320u);
    EXPECT_EQ(image.height, 240u);
    png_image_free(&image);
}

TEST_F(HeadlessRunnerTest, SplashAndPanelDrawIntoTheScreenshotOnlyWhenAsked)
{
    makePlugin("console.log('nothing drawn');\n");
    const std::string common = "--mode minigame --size 320x240 --frames 12 --option pluginPath=" + home.file("plugin.zip");
    struct Case {
        std::string arguments;
        bool splash, panel;
    };
    const Case cases[] = {{"", false, false},
                          {" --option tolvan.logo=1", true, false},
                          {" --fps-panel", false, true},
                          {" --option tolvan.logo=0", false, false}};
    for (const Case& c : cases) {
        const std::string shot = home.file("shot.png");
        const ShellCommand run = runRunner(common + c.arguments + " --screenshot " + shot + " http://127.0.0.1:9/game");
        ASSERT_EQ(run.status, 0) << run.out;
        // The logo's middle is white ink fading in; the panel's corner a red tint.
        RgbaImage image;
        readPng(shot, image);
        const auto middle = image.at(160, 120);
        const auto corner = image.at(70, 1); // a 240-point view: the panel is 80 points wide
        EXPECT_EQ(middle[0] > 20, c.splash) << c.arguments << " middle " << int(middle[0]);
        EXPECT_EQ(corner[0] > 20, c.panel) << c.arguments << " corner " << int(corner[0]);
        EXPECT_EQ(corner[1], 0) << c.arguments;
    }
}

TEST_F(HeadlessRunnerTest, ScriptErrorsAreReportedAsEvents)
{
    makePlugin("undefinedFunction();\n");
    const ShellCommand run = runRunner("--mode minigame --frames 2 --option pluginPath=" + home.file("plugin.zip") +
                              " http://127.0.0.1:9/game");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("@onJSError ReferenceError: Can't find variable: undefinedFunction"), std::string::npos)
        << run.out;
}

TEST_F(HeadlessRunnerTest, GameThatNeverLoadsTimesOut)
{
    // Browser mode with an entry that never arrives (the server takes the connection and
    // never answers): no frame is counted.
    const int server = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(server, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(listen(server, 4), 0);
    ASSERT_EQ(getsockname(server, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string entry = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/index.html";
    const ShellCommand run = runRunner("--frames 1 --timeout 0.5 " + entry);
    close(server);
    EXPECT_EQ(run.status, int(HeadlessTimeout)) << run.out;
    EXPECT_NE(run.out.find("error: timed out after 0 frames"), std::string::npos) << run.out;
}

TEST_F(HeadlessRunnerTest, BadCommandLineIsAUsageError)
{
    EXPECT_EQ(runRunner("--size nonsense e").status, int(HeadlessUsage));
}

// The runner never opens a display, so the toolkit's libraries (a third of what a linked
// program would load before main) must not come in through the platform or channel classes.
TEST(HeadlessRunnerLinkTest, StartsWithoutLoadingTheToolkit)
{
    const ShellCommand libraries = ShellCommand::run(std::string("ldd ") + TOLVAN_HEADLESS_BIN);
    ASSERT_EQ(libraries.status, 0) << libraries.out;
    ASSERT_NE(libraries.out.find("libjavascriptcoregtk-4.1.so"), std::string::npos) << libraries.out;
    for (const char* toolkit : {"libgtk-3.so", "libgdk-3.so", "libgtkmm-3.0.so", "libgdkmm-3.0.so", "libatk-1.0.so",
                                "libpango-1.0.so"})
        EXPECT_EQ(libraries.out.find(toolkit), std::string::npos) << toolkit << " is loaded:\n" << libraries.out;
}

} // namespace
} // namespace tolvan::test
