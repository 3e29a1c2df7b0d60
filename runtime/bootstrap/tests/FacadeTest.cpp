// The runtime facade: the options it hands the player, the handler names and counters,
// and what it drops.

#include "base/RuntimeOptions.h"
#include "runtime/bootstrap/RuntimeContext.h"
#include "runtime/bootstrap/RuntimeFacade.h"
#include "runtime/bootstrap/tests/support/PlayerTesting.h"

#include <gtest/gtest.h>

namespace tolvan::test {
namespace {

// Drives RuntimeFacade from its configuration to its destruction and checks what reaches the
// player, the handlers and the scripts. Options set by name are merged with the config fields and
// the entry address when startOptions is called. The other tests follow the order a host needs:
// initWithViewController, a headless view size, then startGame. Sends to the scripts made before
// startGame are dropped, and after destroy the facade ignores calls instead of creating a player
// again.
TEST(FacadeOptionsTest, ConfigBecomesOptionsOverridingExtras)
{
    RuntimeFacade facade;
    facade.setOption("Entry", "http://old/");
    facade.setOption("runtime.mode", "1");
    // Multiplied by 1000 on its way into the options, so 5 becomes "5000".
    facade.config().loadingTimeout = 5;
    facade.config().transparentGameView = true;
    // The flag is inverted in the options: true gives nativeRender "NO", and the default gives
    // "YES".
    facade.config().disableNativeRender = true;
    facade.config().enableGLBatch = true;
    facade.config().preloadPath = "/pre";
    const auto options = facade.startOptions("http://game/index.html");
    const std::map<std::string, std::string> expected = {
        {"Entry", "http://game/index.html"}, {"runtime.mode", "1"},  {"tolvan.fpsLogTime", "30"},
        {"nativeRender", "NO"},              {"nativeGLBatch", "YES"}, {"loadingTimeout", "5000"},
        {"preloadPath", "/pre"},             {"transparent", "1"},
    };
    // The whole map is compared, so an option added to the facade's output must be added here too.
    EXPECT_EQ(options, expected);
    RuntimeFacade defaults;
    const auto plain = defaults.startOptions("e");
    EXPECT_EQ(plain.at("loadingTimeout"), "0");
    EXPECT_EQ(plain.at("nativeRender"), "YES");
    EXPECT_EQ(plain.at("transparent"), "0");
    EXPECT_TRUE(defaults.config().showFPS);
}

TEST_F(PlayerTest, FacadeCountsCallsOfItsHandlersOnly)
{
    RuntimeFacade facade;
    ASSERT_TRUE(facade.initWithViewController(nullptr, {0, 0, 64, 48}));
    player().setHeadlessViewSize(64, 48);
    int firstRuns = 0, secondRuns = 0;
    // The bar separates the fields of the info string checked below, so a name containing one is
    // refused.
    facade.setExternalInterface("bad|name", [](const std::string&) {});
    facade.setExternalInterface("callNative", [&](const std::string&) { ++firstRuns; });
    // Registering a name again replaces its handler, so the first lambda must never run.
    facade.setExternalInterface("callNative", [&](const std::string&) { ++secondRuns; });
    facade.setExternalInterface("foo", [](const std::string&) {});
    EXPECT_FALSE(hasRuntimeInterface("bad|name"));
    facade.startGame("http://127.0.0.1:1/index.html");
    EXPECT_TRUE(facade.gameStarted());
    callNativeInterface("callNative", "{\"method\":\"goLogin\"}");
    callNativeInterface("callNative", "{}");
    // This name was not registered through the facade, so it must not show up in the counts.
    callNativeInterface("@onState", "{}");
    frame();
    EXPECT_EQ(firstRuns, 0);
    EXPECT_EQ(secondRuns, 2);
    // The number of handlers comes first, then each name with its calls: callNative ran twice, foo
    // not at all.
    EXPECT_EQ(facade.getExternalInterfaceInfoString(), "2|callNative|2|foo|0");
}

TEST_F(PlayerTest, FacadeSendsReachTheScriptsOnlyAfterStart)
{
    RuntimeFacade facade;
    facade.initWithViewController(nullptr, {0, 0, 64, 48});
    player().setHeadlessViewSize(64, 48);
    // Must be lost rather than queued: delivered later, it would make got.length 2.
    facade.callExternalInterface("callJS", "dropped");
    facade.startGame("http://127.0.0.1:1/index.html");
    // Installed after startGame; it records each message as the JSON text the scripts receive.
    evaluate("var got = []; tolvan_native.invokeCallback = function (m) { got.push(m); };");
    // The quotes, the line break and the non-ASCII letter must all survive the JSON encoding.
    facade.callExternalInterface("callJS", "a \"quoted\"\nline é");
    EXPECT_EQ(evaluate("got.length"), "1");
    EXPECT_EQ(evaluate("JSON.parse(got[0]).value"), "a \"quoted\"\nline é");
    EXPECT_EQ(evaluate("JSON.parse(got[0]).functionName"), "callJS");
}

TEST_F(PlayerTest, FacadeDropsCallsAfterDestroy)
{
    RuntimeFacade facade;
    facade.initWithViewController(nullptr, {0, 0, 64, 48});
    player().setHeadlessViewSize(64, 48);
    facade.startGame("http://127.0.0.1:1/index.html");
    facade.destroy();
    EXPECT_FALSE(Player::hasInstance());
    facade.pause();
    facade.resume();
    facade.callExternalInterface("callJS", "x");
    facade.setExternalInterface("late", [](const std::string&) {});
    // A destroyed facade cannot be started again, as the missing player below shows.
    facade.startGame("http://127.0.0.1:1/index.html");
    EXPECT_FALSE(Player::hasInstance());
    EXPECT_EQ(facade.getNetworkState(), "");
}

TEST_F(PlayerTest, NetworkStateNeedsAViewController)
{
    RuntimeFacade facade;
    EXPECT_EQ(facade.getNetworkState(), "");
    // The state is available after this call even though the controller passed is null.
    facade.initWithViewController(nullptr, {0, 0, 64, 48});
    const std::string state = facade.getNetworkState();
    // The answer depends on the machine's network, so each of the three states is accepted.
    EXPECT_TRUE(state == "NotReachable" || state == "ReachableViaWiFi" || state == "ReachableViaWWAN") << state;
}

} // namespace
} // namespace tolvan::test
