// The bridge inside the real runtime: a headless player with its JavaScriptCore context,
// the runtime facade's external interface in both directions, the stand-in adapter and the
// stand-in channel API. The game's side is played by script: its callNative messages enter
// through the runtime's native-handler dispatch, and its callJS handler collects replies.

#include "base/RuntimeOptions.h"
#include "channel/Aggregator.h"
#include "channel/ChannelMessageBridge.h"
#include "channel/StandInChannelAdapter.h"
#include "platform/GLPlatform.h"
#include "platform/MainThread.h"
#include "runtime/bootstrap/DirectorCaller.h"
#include "runtime/bootstrap/Player.h"
#include "runtime/bootstrap/RuntimeContext.h"
#include "runtime/bootstrap/RuntimeFacade.h"
#include "runtime/core/ExternalInterface.h"
#include "runtime/core/JsValueHelpers.h"
#include "runtime/core/ScriptEngine.h"
#include "support/ChannelTestServer.h"

#include <gtest/gtest.h>

using namespace tolvan;
using test::ChannelTestServer;

namespace {

// What the app shell hands the bridge: the runtime facade's external interface.
class FacadeChannel : public ScriptMessageChannel {
public:
    explicit FacadeChannel(RuntimeFacade& facade) : facade_(facade) {}
    void setExternalInterface(const std::string& name, Handler handler) override
    {
        facade_.setExternalInterface(name, std::move(handler));
    }
    void callExternalInterface(const std::string& name, const std::string& value) override
    {
        facade_.callExternalInterface(name, value);
    }

private:
    // The facade is borrowed, not owned: it must outlive this channel, so the test declares it
    // before the launcher and the bridge.
    RuntimeFacade& facade_;
};

// The channel server is a member, so its settings are in place before SetUp starts the runtime and
// are restored only after TearDown has destroyed the player.
class ChannelRuntimeTest : public ::testing::Test {
protected:
    ChannelTestServer channel;

    void SetUp() override
    {
        auto platform = GLPlatform::createHeadless();
        if (!platform)
            GTEST_SKIP() << "no EGL surfaceless platform";
        GLPlatform::install(std::move(platform));
        RuntimeOptions::clear();
        DirectorCaller::sharedDirectorCaller().setManualStepping(true);
    }
    void TearDown() override
    {
        if (Player::hasInstance())
            Player::getInstance().destroy();
        clearRuntimeInterfaces();
        RuntimeOptions::clear();
        GLPlatform::uninstall();
    }

    // Runs script in the game's context and gives its result as text, so numbers and booleans are
    // compared as "7" or "true"; a null result reads as "undefined".
    std::string evaluate(const std::string& script)
    {
        ScriptEngine* engine = Player::getInstance().getContext()->scriptEngine();
        ScriptValue result = engine->evaluate(script.c_str(), "game.js");
        return result.raw() ? jsValueToStdString(engine->globalContext(), result.raw()) : "undefined";
    }
    // Frames and the main loop in turn, as the app runs them, until `done`.
    bool pump(const std::function<bool()>& done)
    {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until) {
            DirectorCaller::sharedDirectorCaller().doCaller();
            // The never-true predicate makes the loop run its full 5 ms; done is looked at after
            // each frame and loop turn, so even a condition already met costs one round.
            MainThread::runUntil([] { return false; }, std::chrono::milliseconds(5));
            if (done())
                return true;
        }
        return false;
    }
    // The game sends a callNative message.
    void callNative(const std::string& message) { callNativeInterface("callNative", message); }
    int repliesWith(const std::string& method)
    {
        // Counts in the script's own replies array, so the handler script must have run first;
        // method is pasted between single quotes and must hold none.
        return std::stoi(evaluate("replies.filter(function (r) { return r.method === '" + method + "'; }).length"));
    }
};

} // namespace

TEST_F(ChannelRuntimeTest, TheGameTalksToTheChannelThroughTheRuntime)
{
    RuntimeFacade facade;
    ASSERT_TRUE(facade.initWithViewController(nullptr, {0, 0, 64, 48}));
    Player::getInstance().setHeadlessViewSize(64, 48);
    FacadeChannel launcher(facade);
    ChannelMessageBridge bridge(nullptr, launcher);
    bridge.registerCallNative();
    // This page need not load: the script below plays the game's part.
    facade.startGame("http://127.0.0.1:1/index.html");
    ASSERT_TRUE(facade.gameStarted());
    // The envelope is JSON and its value is a text holding JSON again, hence the two parses. The
    // plain note is not JSON, so it is counted and dropped before the second parse, which would
    // throw on it.
    evaluate(R"(
        var notes = 0, replies = [];
        tolvan_native.invokeCallback = function (message) {
            var m = JSON.parse(message);
            if (m.functionName !== 'callJS') return;
            if (m.value === 'message from native') { ++notes; return; }
            replies.push(JSON.parse(m.value));
        };)");
    ASSERT_TRUE(pump([] { return Aggregator::shared().isReady(); }));
    // Set before goLogin, since the replies below are traced from it: pu-3 comes back as cu-pu-3,
    // and Kai as the username.
    dynamic_cast<StandInChannelAdapter&>(Aggregator::shared().adapter()).setLoginUser("pu-3", "Kai", "sign-3");

    callNative(R"({"method":"goLogin"})");
    ASSERT_TRUE(pump([&] { return repliesWith("loginCB") == 1; }));
    EXPECT_EQ(evaluate("replies[0].game_uin"), "cu-pu-3");
    EXPECT_EQ(evaluate("replies[0].username"), "Kai");
    EXPECT_EQ(evaluate("replies[0].verify_token.length > 0"), "true");

    callNative(R"({"method":"invokeLog","type":"EnterMain","roleId":"r9","playerName":"Kai","serverName":"East","serverId":"2","level":7})");
    // The price text 30.00 becomes an order_amount of 3000 cents, and playerId r9 becomes the
    // order's role_id; both are checked at the end.
    callNative(R"({"method":"goPurchase","orderId":"G-77","itemSDKId":"gem","itemName":"Gems","itemPrice":"30.00","serverId":"2","serverName":"East","playerId":"r9"})");
    ASSERT_TRUE(pump([&] { return repliesWith("buyCB") == 1; }));
    EXPECT_EQ(evaluate("replies.filter(function (r) { return r.method === 'buyCB'; })[0].payResult"), "0");

    callNative(R"({"method":"getChannelName"})");
    callNative(R"({"method":"copyToClipBoard","str":"x"})");
    callNative(R"({"method":"openK5Shop","serverName":"East"})");
    callNative(R"({"method":"onGoLogout"})");
    // Only two of these four messages are awaited by a reply; the clipboard and shop messages show
    // up in the note count alone.
    ASSERT_TRUE(pump([&] { return repliesWith("onGoLogout") == 1 && repliesWith("getChannelName") == 1; }));
    // The seven are goLogin, invokeLog, goPurchase, getChannelName, copyToClipBoard, openK5Shop
    // and onGoLogout; a new message above changes the number.
    EXPECT_EQ(evaluate("notes"), "7") << "one plain note per message";

    auto orders = channel.envelopes(1003);
    ASSERT_EQ(orders.size(), 1u);
    const PlistValue& order = *orders[0].find("function")->find("third_pay_req");
    EXPECT_EQ(order.find("order_amount")->toInteger(), 3000);
    EXPECT_EQ(order.find("role_id")->toString(), "r9");
    EXPECT_EQ(channel.envelopes(1005).size(), 1u);
    // The logout message leaves the runtime itself running.
    EXPECT_FALSE(facade.destroyed());
}
