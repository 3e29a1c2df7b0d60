// The application shell: its build-time values, and the application itself as a process
// under Xvfb: its full-window game view, a start with the network down, and the channel
// flows as a player meets them against the stand-in channel API.

#include "app/AppDelegate.h"
#include "app/GameConfiguration.h"
#include "app/tests/support/Child.h"
#include "app/tests/support/PlayerHands.h"
#include "platform/HttpClient.h"
#include "tools/testing/LocalServer.h"
#include "tools/testing/TempHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>

namespace tolvan::test {
namespace {

TEST(GameConfigurationTest, EntryUrlFromTheHostSetting)
{
    EXPECT_EQ(GameConfiguration::gameUrlForHost("h5.example.test"),
              "https://h5.example.test/zumira_ps_native/index.html?agent_url=h5.example.test/agent/zumira_ps_ios/agent.json");
    setenv("TOLVAN_GAME_HOST", "games.example.test", 1);
    // An empty entry URL setting leaves the host's URL.
    setenv("TOLVAN_GAME_ENTRY_URL", "", 1);
    EXPECT_EQ(GameConfiguration::gameUrl(), GameConfiguration::gameUrlForHost("games.example.test"));
    setenv("TOLVAN_GAME_ENTRY_URL", "http://127.0.0.1:1/index.html", 1);
    EXPECT_EQ(GameConfiguration::gameUrl(), "http://127.0.0.1:1/index.html");
    unsetenv("TOLVAN_GAME_ENTRY_URL");
    unsetenv("TOLVAN_GAME_HOST");
}

TEST(GameConfigurationTest, NotchTableIsExact)
{
    EXPECT_EQ(AppDelegate::notchDevices().size(), 13u);
    const std::pair<const char*, bool> rows[] = {
        {"iPhone10,3", true}, {"iPhone13,4", true}, {"iphone10,3", false},
        {"iPhone10,3 ", false}, {"iPhone10,1", false}, {"x86_64", false},
    };
    for (const auto& [model, notch] : rows)
        EXPECT_EQ(AppDelegate::isNotchDevice(model), notch) << model;
}

TEST(GameConfigurationTest, LauncherLogShowsTheMethodOnly)
{
    const std::pair<const char*, const char*> rows[] = {
        {"{\"method\":\"goLogin\"}", "Tolvan Launcher method=goLogin"},
        {"{\"method\":\"goPurchase\",\"token\":\"s3cr3t\",\"order\":\"42\"}", "Tolvan Launcher method=goPurchase"},
        {"{\"token\":\"s3cr3t\"}", "Tolvan Launcher method=(no method)"},
        {"s3cr3t", "Tolvan Launcher method=(not a JSON object)"},
    };
    for (const auto& [message, line] : rows)
        EXPECT_EQ(AppDelegate::launcherLogLine(message), line);
}

TEST(AppShellTest, ShowsItsFullWindowGameView)
{
    if (!getenv("DISPLAY"))
        GTEST_SKIP() << "needs a display (run under xvfb-run)";
    TempHome home;
    setenv("TOLVAN_GAME_ENTRY_URL", "http://127.0.0.1:9/index.html", 1);
    Child app({TOLVAN_APP_BIN});
    const std::regex sized("^window (\\d+)x(\\d+), game view (\\d+)x(\\d+)$");
    std::smatch match;
    std::string line;
    // The first allocation may come before the view's; wait for one that is settled.
    for (int i = 0; i < 20; ++i) {
        line = app.waitForLine(sized, 20);
        ASSERT_FALSE(line.empty()) << app.output();
        ASSERT_TRUE(std::regex_match(line, match, sized));
        if (match[1] == match[3] && match[2] == match[4])
            break;
    }
    EXPECT_EQ(match[1], match[3]) << line;
    EXPECT_EQ(match[2], match[4]) << line;
    EXPECT_GT(std::stoi(match[1]), 0);
    EXPECT_FALSE(app.waitForLine(std::regex("TolvanRuntimeVersion"), 20).empty()) << app.output();
    // The app started the statistics reporter, which writes its cache at once.
    EXPECT_TRUE(std::filesystem::exists(home.file("Documents/GameDataCache")));
    EXPECT_EQ(app.terminate(), 0) << app.output();
    unsetenv("TOLVAN_GAME_ENTRY_URL");
}

TEST(AppShellTest, HandsOverOpenedUrlsAndMemoryWarnings)
{
    if (!getenv("DISPLAY"))
        GTEST_SKIP() << "needs a display (run under xvfb-run)";
    TempHome home;
    setenv("TOLVAN_GAME_ENTRY_URL", "http://127.0.0.1:9/index.html", 1);
    Child app({TOLVAN_APP_BIN, "tolvangame://pay?result=1"});
    // The URL is handed over once the launch is done.
    ASSERT_FALSE(app.waitForLine(std::regex("TolvanRuntimeVersion"), 20).empty()) << app.output();
    EXPECT_FALSE(app.waitForLine(std::regex("^aggregation: openURL tolvangame://pay\\?result=1$"), 20).empty())
        << app.output();
#ifndef NDEBUG
    kill(app.pid(), SIGUSR1);
    EXPECT_FALSE(app.waitForLine(std::regex("_lowMemory = true;"), 10).empty()) << app.output();
#endif
    EXPECT_EQ(app.terminate(), 0) << app.output();
    unsetenv("TOLVAN_GAME_ENTRY_URL");
}

// Runs `script` in a network namespace of its own with only a loopback, up; the script
// starts the app as $app with its standard error in `log`. Then the app is asked to end, and
// the answer is what the script wrote followed by the app's log.
std::string runInNetworkNamespace(const std::string& script, const std::string& log)
{
    Child run({"unshare", "-n", "sh", "-c",
               "ip link set lo up; " + script +
                   "kill -TERM $app; for i in $(seq 50); do kill -0 $app 2>/dev/null || break; sleep 0.1; done; "
                   "cat " + log + " >&2"});
    run.waitForLine(std::regex("(?!)"), 150);
    return run.output();
}

TEST(AppShellTest, StartsTheGameOnceWhenTheNetworkComesUp)
{
    if (system("unshare -n true 2>/dev/null") != 0)
        GTEST_SKIP() << "no network namespaces here";
    TempHome home;
    // A namespace with only a loopback and no route: not reachable. Then a default route
    // comes and goes and comes again: the game starts once.
    // Every step waits for what it needs rather than for a fixed time, so a loaded machine
    // only makes the test slower.
    const std::string log = home.file("app.log");
    const std::string script =
        "trap 'kill -KILL $app $x 2>/dev/null' EXIT; "
        "Xvfb -displayfd 3 -nolisten tcp 3> " + home.file("display") + " 2>/dev/null & x=$!; "
        "for i in $(seq 300); do [ -s " + home.file("display") + " ] && break; sleep 0.1; done; "
        "DISPLAY=:$(cat " + home.file("display") + ") TOLVAN_GAME_ENTRY_URL=http://127.0.0.1:9/index.html " +
        std::string(TOLVAN_APP_BIN) + " 2> " + log + " & app=$!; "
        "for i in $(seq 600); do grep -q '^window ' " + log + " && break; sleep 0.1; done; sleep 2; "
        "echo NETWORK-UP >&2; ip route add default dev lo; "
        "for i in $(seq 600); do grep -q TolvanRuntimeVersion " + log + " && break; sleep 0.1; done; "
        "ip route del default dev lo; sleep 1; ip route add default dev lo; sleep 3; ";
    const std::string out = runInNetworkNamespace(script, log);
    const size_t up = out.find("NETWORK-UP");
    ASSERT_NE(up, std::string::npos) << out;
    EXPECT_EQ(out.find("TolvanRuntimeVersion"), out.rfind("TolvanRuntimeVersion")) << out;
    const size_t started = out.find("TolvanRuntimeVersion");
    ASSERT_NE(started, std::string::npos) << out;
    EXPECT_GT(started, up) << out;
}

// The key the stand-in channel API and the app share in these tests.
constexpr const char* kChannelKey = "0a1b2c3d4e5f6789";

TEST(AppShellTest, StartedOfflineTheChannelWaitsForTheNetworkAndThenStarts)
{
    if (system("unshare -n true 2>/dev/null") != 0)
        GTEST_SKIP() << "no network namespaces here";
    TempHome home;
    // A namespace with a loopback and no route: not reachable. The stand-in's connectivity
    // check drops every connection until the network "comes": then it answers and a default
    // route appears. The channel must wait with its HUD and then start, with no alert.
    const std::string log = home.file("app.log"), port = home.file("port");
    const std::string post = "python3 -c 'import sys, urllib.request as u; "
                             "u.build_opener(u.ProxyHandler({})).open(sys.argv[1], sys.argv[2].encode())' ";
    const std::string script =
        "trap 'kill -KILL $app $x $srv 2>/dev/null' EXIT; "
        "Xvfb -displayfd 3 -nolisten tcp 3> " + home.file("display") + " 2>/dev/null & x=$!; "
        "python3 " + LocalServer::sourcePath("tools/channelserver/server.py") + " --key " +
        kChannelKey + " > " + port + " & srv=$!; "
        "for i in $(seq 300); do [ -s " + home.file("display") + " ] && grep -q listening " + port +
        " && break; sleep 0.1; done; "
        "base=http://127.0.0.1:$(sed 's/.* //' " + port + "); " +
        post + "$base/_config '{\"connectivity_failures\": 100000}'; "
        "DISPLAY=:$(cat " + home.file("display") + ") TOLVAN_GAME_ENTRY_URL=http://127.0.0.1:9/index.html "
        "TOLVAN_CHANNEL_API_BASE_URL=$base/ TOLVAN_CONNECTIVITY_CHECK_URL=$base/generate_204 "
        "TOLVAN_CHANNEL_SECRET_KEY=" + kChannelKey + " TOLVAN_ALLOW_PLAIN_HTTP=1 " +
        std::string(TOLVAN_APP_BIN) + " 2>> " + log + " & app=$!; "
        "for i in $(seq 600); do grep -q 'HUD: 正在检测网络' " + log + " && break; sleep 0.1; done; sleep 3; "
        "echo NETWORK-UP >> " + log + "; " + post + "$base/_config '{\"connectivity_failures\": 0}'; "
        "ip route add default dev lo; "
        "for i in $(seq 600); do grep -q '初始化' " + log + " && break; sleep 0.1; done; sleep 1; ";
    const std::string out = runInNetworkNamespace(script, log);
    const size_t up = out.find("NETWORK-UP");
    ASSERT_NE(up, std::string::npos) << out;
    const size_t waiting = out.find("HUD: 正在检测网络");
    ASSERT_NE(waiting, std::string::npos) << out;
    EXPECT_LT(waiting, up) << out;
    const size_t started = out.find("初始化成功");
    ASSERT_NE(started, std::string::npos) << out;
    EXPECT_GT(started, up) << out;
    EXPECT_EQ(out.find("初始化失败"), std::string::npos) << out;
    EXPECT_EQ(out.find("初始化错误"), std::string::npos) << out;
}

// The stand-in channel API and a server of the player page, with the app's channel settings
// pointing at them while the object lives.
class ChannelStandIns {
public:
    ChannelStandIns()
    {
        setenv("TOLVAN_CHANNEL_API_BASE_URL", channel_.url("/").c_str(), 1);
        setenv("TOLVAN_CONNECTIVITY_CHECK_URL", channel_.url("/generate_204").c_str(), 1);
        setenv("TOLVAN_CHANNEL_SECRET_KEY", kChannelKey, 1);
        setenv("TOLVAN_ALLOW_PLAIN_HTTP", "1", 1);
        // These flows are the channel's own: its stand-in adapter answers the logins.
        setenv("TOLVAN_CHANNEL_ADAPTER", "standin", 1);
    }
    ~ChannelStandIns()
    {
        for (const char* name : {"TOLVAN_CHANNEL_API_BASE_URL", "TOLVAN_CONNECTIVITY_CHECK_URL",
                                 "TOLVAN_CHANNEL_SECRET_KEY", "TOLVAN_ALLOW_PLAIN_HTTP", "TOLVAN_GAME_ENTRY_URL",
                                 "TOLVAN_CHANNEL_ADAPTER"})
            unsetenv(name);
    }

    // Merges `json` into the stand-in's behaviour (refusals, delays).
    void configure(const std::string& json)
    {
        HttpRequest request {"POST", channel_.url("/_config")};
        request.body = json;
        ASSERT_EQ(HttpClient::sendBlocking(request).status, 200);
    }
    // How many requests of that command the stand-in has seen.
    size_t received(int cmd)
    {
        const std::string body = HttpClient::sendBlocking({"GET", channel_.url("/_received")}).body;
        const std::string tag = "\"cmd\": " + std::to_string(cmd) + ", \"envelope\"";
        size_t count = 0;
        for (size_t at = body.find(tag); at != std::string::npos; at = body.find(tag, at + 1))
            ++count;
        return count;
    }
    // The app, started on the player page at one of its steps.
    std::unique_ptr<Child> startApp(const std::string& step)
    {
        setenv("TOLVAN_GAME_ENTRY_URL", pages_.url("/player.html?" + step).c_str(), 1);
        return std::make_unique<Child>(std::vector<std::string> {TOLVAN_APP_BIN});
    }

private:
    LocalServer channel_ {{"python3", LocalServer::sourcePath("tools/channelserver/server.py"), "--key", kChannelKey}};
    LocalServer pages_ {{"python3", LocalServer::sourcePath("tools/testing/page_server.py"),
                         LocalServer::sourcePath("channel/tests/data/bridge")}};
};

class AppChannelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!getenv("DISPLAY"))
            GTEST_SKIP() << "needs a display (run under xvfb-run)";
    }
    TempHome home;
    ChannelStandIns standIns;
};

TEST_F(AppChannelTest, ARefusedPurchaseShowsItsMessageAndAnswersTheGame)
{
    standIns.configure(R"({"order_result": 3, "order_msg": "库存不足"})");
    auto app = standIns.startApp("purchase");
    EXPECT_FALSE(app->waitForLine(std::regex("HUD: +库存不足"), 60).empty()) << app->output();
    EXPECT_FALSE(app->waitForLine(std::regex("channel buyCB payResult=1000"), 20).empty()) << app->output();
    EXPECT_EQ(app->terminate(), 0) << app->output();
}

// A price that is not a number: the alert over the window, the game hears its order failed,
// and the purchase it makes next reaches the channel.
TEST_F(AppChannelTest, AnOrderRefusedForItsPriceIsAnsweredAndTheNextPurchaseGoesOn)
{
    PlayerHands hands;
    ASSERT_TRUE(hands.connected());
    auto app = standIns.startApp("badprice");
    EXPECT_FALSE(app->waitForLine(std::regex("channel buyCB payResult=1000 orderId=G-3002$"), 60).empty())
        << app->output();
    std::vector<PlayerHands::XWindow> alerts;
    for (int i = 0; i < 100 && alerts.empty(); ++i) {
        app->waitForLine(std::regex("(?!)"), 0.1);
        alerts = hands.shownAlerts(app->pid());
    }
    EXPECT_EQ(alerts.size(), 1u) << app->output();
    // The next purchase is placed and answered.
    const std::regex answered("channel buyCB payResult=0 orderId=G-3003");
    for (int i = 0; i < 200 && !std::regex_search(app->output(), answered); ++i)
        app->waitForLine(std::regex("(?!)"), 0.1);
    EXPECT_TRUE(std::regex_search(app->output(), answered)) << app->output();
    EXPECT_EQ(standIns.received(1003), 1u) << "only the second order is placed";
    EXPECT_EQ(app->terminate(), 0) << app->output();
}

TEST_F(AppChannelTest, ALoginAskedForBeforeTheChannelIsReadyIsAnswered)
{
    standIns.configure(R"({"delays": {"1001": 1.5}})");
    auto app = standIns.startApp("login");
    EXPECT_FALSE(app->waitForLine(std::regex("channel loginCB game_uin=cu-standin-user"), 60).empty())
        << app->output();
    EXPECT_EQ(app->terminate(), 0) << app->output();
}

TEST_F(AppChannelTest, TwoQuickLoginsAreAnsweredTwice)
{
    // The second login notice comes while the first exchange is under way.
    standIns.configure(R"({"delays": {"1002": 0.8}})");
    auto app = standIns.startApp("twologins");
    for (int i = 0; i < 2; ++i)
        EXPECT_FALSE(app->waitForLine(std::regex("channel loginCB game_uin=cu-standin-user"), 60).empty())
            << i << app->output();
    EXPECT_EQ(standIns.received(1002), 2u);
    EXPECT_EQ(app->terminate(), 0) << app->output();
}

TEST_F(AppChannelTest, TheInitFailureAlertOverTheWindowEndsTheAppWithStatusZero)
{
    PlayerHands hands;
    ASSERT_TRUE(hands.connected());
    standIns.configure(R"({"init_result": 2})");
    auto app = standIns.startApp("idle");
    ASSERT_FALSE(app->waitForLine(std::regex("errorCode = 1"), 60).empty()) << app->output();
    // The channel's alert, then the bridge's, both over the app's window.
    std::vector<PlayerHands::XWindow> alerts;
    for (int i = 0; i < 100 && alerts.size() < 2; ++i) {
        app->waitForLine(std::regex("(?!)"), 0.1);
        alerts = hands.shownAlerts(app->pid());
    }
    ASSERT_EQ(alerts.size(), 2u) << app->output();
    hands.pressEscape(alerts.back());
    const std::optional<int> status = app->waitForExit(30);
    ASSERT_TRUE(status.has_value()) << app->output();
    EXPECT_EQ(*status, 0) << app->output();
}

TEST_F(AppChannelTest, ClosingTheWindowDuringASlowRequestEndsTheAppAtOnce)
{
    PlayerHands hands;
    ASSERT_TRUE(hands.connected());
    // The init reply would come long after its 15-second time-out.
    standIns.configure(R"({"delays": {"1001": 60}})");
    auto app = standIns.startApp("idle");
    ASSERT_FALSE(app->waitForLine(std::regex("TolvanRuntimeVersion"), 60).empty()) << app->output();
    for (int i = 0; i < 300 && standIns.received(1001) == 0; ++i)
        app->waitForLine(std::regex("(?!)"), 0.1);
    ASSERT_EQ(standIns.received(1001), 1u);
    const PlayerHands::XWindow window = hands.shownMainWindow(app->pid());
    ASSERT_NE(window, 0u);
    const auto closed = std::chrono::steady_clock::now();
    hands.close(window);
    // Well before the request's own time-out: it was cancelled, not waited for.
    const std::optional<int> status = app->waitForExit(10);
    ASSERT_TRUE(status.has_value()) << app->output();
    EXPECT_EQ(*status, 0) << app->output();
    RecordProperty("exit_ms", int(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::steady_clock::now() - closed).count()));
}

} // namespace
} // namespace tolvan::test
