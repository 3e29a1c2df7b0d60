// The channel bridge end to end, as a game meets it: tolvan-headless runs a browser page with
// the bridge wired as in the app (--channel), the stand-in adapter and the stand-in channel
// API behind it. The page sends every callNative method through ExternalInterface and prints
// the callJS replies; the test reads them, the runner's log and what the server received.

#include "platform/AppPaths.h"
#include "platform/PlistValue.h"
#include "support/ChannelTestServer.h"
#include "tools/testing/LocalServer.h"
#include "tools/testing/ShellCommand.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tolvan::test {
namespace {

struct RunnerRun {
    int status = -1;
    std::vector<std::string> pageLines; // the page's "channel ..." lines, without the prefix
    std::string out;
    std::string err;
};

std::string readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

RunnerRun runHeadless(const std::string& arguments)
{
    RunnerRun run;
    const std::string errPath =
        (std::filesystem::temp_directory_path() / ("tolvan-channel-page-" + std::to_string(getpid()) + ".err")).string();
    const ShellCommand command = ShellCommand::run(std::string(TOLVAN_HEADLESS_BIN) + " " + arguments + " 2>" + errPath);
    run.status = command.status;
    run.out = command.out;
    run.err = readFile(errPath);
    std::filesystem::remove(errPath);
    std::istringstream stream(run.out);
    const std::string prefix = "JS:INFO:channel ";
    for (std::string line; std::getline(stream, line);)
        if (line.rfind(prefix, 0) == 0)
            run.pageLines.push_back(line.substr(prefix.size()));
    return run;
}

class ChannelPageTest : public ::testing::Test {
protected:
    ChannelTestServer channel;
    LocalServer pages {{"python3", LocalServer::sourcePath("tools/testing/page_server.py"),
                        TOLVAN_TEST_DATA_DIR "/bridge"}};
};

} // namespace

TEST_F(ChannelPageTest, EveryCallNativeMethodIsAnsweredThroughTheStandIns)
{
    // The installation's channel id, the first source the channel name is taken from.
    std::filesystem::create_directories(AppPaths::documentsDir());
    ASSERT_TRUE(PlistValue(PlistValue::Dict {{"QRBKDChannel_ID", "ch-4417"}})
                    .writeFile(AppPaths::documentsDir() + "/KDUQChannelID.plist"));

    const RunnerRun run = runHeadless("--channel --frames 300 --timeout 60 " + pages.url("/index.html"));
    ASSERT_EQ(run.status, 0) << run.out << run.err;

    // A login asked for before the channel client was ready is asked for again; should two
    // logins ever overlap, both answers are the same.
    std::vector<std::string> lines = run.pageLines;
    const std::string login = "loginCB username=standin-user game_uin=cu-standin-user verify_token=present";
    ASSERT_FALSE(lines.empty()) << run.out;
    EXPECT_EQ(lines[0], login);
    lines.erase(std::remove(lines.begin(), lines.end(), login), lines.end());
    const std::vector<std::string> expected = {
        "buyCB payResult=0",
        "getChannelName channelName=ch-4417",
        "onGoLogout",
        "notes one per message",
        "done",
    };
    EXPECT_EQ(lines, expected) << run.out;

    // What reached the stand-in server: the role report with the game's numbers as texts,
    // and the order with its price in cents.
    EXPECT_EQ(channel.envelopes(1001).size(), 1u);
    EXPECT_GE(channel.envelopes(1002).size(), 1u);
    const auto reports = channel.envelopes(1005);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(*reports[0].find("function")->find("submit_role_info_req"),
              PlistValue(PlistValue::Dict {{"info_type", "enterGame"}, {"role_id", "r-12"}, {"role_name", "Aino"},
                                           {"server_name", "North"}, {"server_id", "4"}, {"role_level", "17"},
                                           {"role_gender", "1"}, {"role_vip", "2"}, {"role_balance", "150"}}));
    const auto orders = channel.envelopes(1003);
    ASSERT_EQ(orders.size(), 1u);
    const PlistValue& order = *orders[0].find("function")->find("third_pay_req");
    EXPECT_EQ(order.find("order_amount")->toInteger(), 600);
    EXPECT_EQ(order.find("role_id")->toString(), "r-12");

    // The headless runner has no display: the copy fails and the alert says so in the log.
    EXPECT_NE(run.err.find("复制失败"), std::string::npos) << run.err;
    // The login token reaches the page and no log.
    EXPECT_EQ(run.out.find("at-standin-user"), std::string::npos);
    EXPECT_EQ(run.err.find("at-standin-user"), std::string::npos);
    EXPECT_NE(run.err.find("Tolvan Launcher method=goPurchase"), std::string::npos);
}

} // namespace tolvan::test
