// The demo game (demo/www) served by demo/server.py and run by the headless player: its canvas
// fills the view at the view's pixel ratio and follows the view's size, taps score, keep the
// best score in local storage and play the tap sound the server makes, a purchase stays open
// through the checkout's failed attempts until an answer settles it, the keys r and t make
// the game buy again over an order still open, and the key s from inside a paid answer.

#include "runtime/audio/tests/support/WaveCapture.h"
#include "runtime/bootstrap/GLContextScope.h"
#include "runtime/bootstrap/Player.h"
#include "runtime/bootstrap/RuntimeContext.h"
#include "runtime/bootstrap/tests/support/PlayerTesting.h"
#include "runtime/core/ExternalInterface.h"
#include "runtime/core/ScriptEngine.h"
#include "runtime/core/ScreenMetrics.h"
#include "runtime/core/TouchEvents.h"
#include "tools/testing/LocalServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace tolvan::test {
namespace {

class DemoGameTest : public PlayerTest {
protected:
    // Starts the demo in a headless view of `width` x `height` points at `scale` pixels a
    // point, and runs frames until its first frame was drawn.
    void startDemo(int width, int height, float scale)
    {
        player().setHeadlessViewSize(width, height, scale);
        player().initWithViewController(nullptr, {0, 0, double(width), double(height)});
        player().addOptions({{"Entry", server.url("/index.html")}});
        player().start();
        installTestFunctions();
        ASSERT_TRUE(runFramesUntil("typeof demoAccountChanged === 'function'")) << evaluate("typeof demoAccountChanged");
        frame();
    }

    // The view takes a new size, as the window's does when the player drags its edge.
    void resizeView(int width, int height, float scale)
    {
        player().setHeadlessViewSize(width, height, scale);
        const GLContextScope::Entry inside(player().contextScope());
        player().layoutScreen(int(width * scale), int(height * scale));
    }

    // From now on the game's log lines are kept, for lastLine().
    void keepLogLines()
    {
        evaluate("var lines = []; var log = console.log;"
                 "console.log = function (text) { lines.push(String(text)); return log.apply(console, arguments); };");
    }
    std::string lastLine() { return evaluate("lines[lines.length - 1]"); }
    // The host answers the game through "callJS".
    void answer(const std::string& reply)
    {
        callJsInterface("callJS", reply, &context());
        frame();
    }
    void tapUpperHalf()
    {
        ++touch_;
        touches_.touchesBegan({{touch_, 160, 40}});
        touches_.touchesEnded({{touch_, 160, 40}});
        frame();
    }

    LocalServer server {{"python3", LocalServer::sourcePath("demo/server.py")}};

private:
    TouchEvents touches_ {nullptr, [] { return 0.0; }};
    uintptr_t touch_ = 0;
};

// The scene's background (blue over a green that swings with time), not the page's black.
bool isScene(const Rgba& pixel) { return pixel[2] > 120 && pixel[0] < 60; }

TEST_F(DemoGameTest, FillsTheViewAtItsPixelRatioAndFollowsItsSize)
{
    struct Size {
        int width, height;
        float scale;
    };
    const Size first {320, 180, 2};
    ASSERT_NO_FATAL_FAILURE(startDemo(first.width, first.height, first.scale));
    // A wide window, then a tall one after a resize.
    for (const Size& size : {first, Size {200, 300, 2}}) {
        if (size.width != first.width) {
            resizeView(size.width, size.height, size.scale);
            for (int i = 0; i < 3; ++i)
                frame();
        }
        const int pixelsWide = int(size.width * size.scale), pixelsHigh = int(size.height * size.scale);
        EXPECT_EQ(screenMetrics().canvasWidth(), pixelsWide) << size.width;
        EXPECT_EQ(screenMetrics().canvasHeight(), pixelsHigh) << size.width;
        EXPECT_EQ(screenMetrics().styleWidth(), size.width);
        EXPECT_EQ(screenMetrics().styleHeight(), size.height);
        // The scene reaches the view's bottom corners (the HUD covers the top ones).
        EXPECT_TRUE(isScene(screenPixel(0, 0))) << size.width;
        EXPECT_TRUE(isScene(screenPixel(pixelsWide - 1, 0))) << size.width;
    }
    EXPECT_EQ(evaluate("innerWidth + 'x' + innerHeight"), "200x300");
}

TEST_F(DemoGameTest, TapsScoreKeepTheBestAndPlayTheTapSound)
{
    audio::testing::WaveCapture capture(home->file(""));
    ASSERT_NO_FATAL_FAILURE(startDemo(320, 180, 1));
    // Counts the game's plays of its tap sound and their ends.
    evaluate("var played = 0, ended = 0; var play = Audio.prototype.play;"
             "Audio.prototype.play = function () {"
             "  if (!this.counted) { this.counted = true; this.addEventListener('ended', function () { ended++; }); }"
             "  played++; return play.apply(this, arguments); };");

    TouchEvents touches(nullptr, [] { return 0.0; });
    for (int id = 1; id <= 3; ++id) {
        touches.touchesBegan({{uintptr_t(id), 100.0f + 20 * id, 120}});
        touches.touchesEnded({{uintptr_t(id), 100.0f + 20 * id, 120}});
        frame();
    }
    EXPECT_EQ(evaluate("played"), "3");
    EXPECT_EQ(evaluate("localStorage.getItem('tolvan-demo.best')"), "3");
    ASSERT_TRUE(runFramesUntil("ended === 3")) << evaluate("ended");

    // The sound was heard: the capture holds sound once the engine closed its device.
    player().destroy();
    const std::vector<float> samples = capture.read();
    EXPECT_GT(audio::testing::WaveCapture::soundingSeconds(samples, capture.rate()), 0.05);
}

// The host answers the demo's purchases as the channel does: a failed attempt on a checkout
// that stays open for another ("orderOpen") leaves the order open (a tap buys nothing new
// meanwhile), and the answer that settles it, paid, failed for good or cancelled, closes it.
// Every line names the order; after it is closed the next tap buys a new one.
TEST_F(DemoGameTest, PurchaseStaysOpenThroughFailedAttemptsUntilAnAnswerSettlesIt)
{
    ASSERT_NO_FATAL_FAILURE(startDemo(320, 180, 1));
    keepLogLines();
    auto purchasesStarted = [&] {
        return std::stoi(evaluate("lines.filter(function (l) { return l.indexOf('demo: buying ') === 0; }).length"));
    };
    answer(R"({"method":"loginCB","game_uin":"u-1"})");
    ASSERT_EQ(lastLine(), "demo: loginCB game_uin=u-1");

    struct Answer {
        const char* reply;
        const char* heard;
    };
    const std::vector<std::vector<Answer>> purchases = {
        // A refused balance payment, then a paid one in the same checkout.
        {{R"({"method":"buyCB","payResult":1000,"orderOpen":true})", "failed payResult=1000"},
         {R"({"method":"buyCB","payResult":0})", "paid payResult=0"}},
        // An order that could not be placed, then the result view left on an unpaid payment.
        {{R"({"method":"buyCB","payResult":1000,"orderOpen":true})", "failed payResult=1000"},
         {R"({"method":"buyCB","payResult":1000})", "failed payResult=1000"}},
        // A failed attempt, then the player leaves the checkout.
        {{R"({"method":"buyCB","payResult":1000,"orderOpen":true})", "failed payResult=1000"},
         {R"({"method":"buyCB","payResult":4})", "cancelled payResult=4"}},
    };
    for (size_t i = 0; i < purchases.size(); ++i) {
        SCOPED_TRACE(i);
        tapUpperHalf();
        ASSERT_EQ(purchasesStarted(), int(i + 1));
        const std::string buying = lastLine();
        const std::string order = buying.substr(buying.find("orderId=") + 8);
        ASSERT_FALSE(order.empty()) << buying;
        for (size_t a = 0; a < purchases[i].size(); ++a) {
            const bool open = a + 1 < purchases[i].size();
            answer(purchases[i][a].reply);
            EXPECT_EQ(lastLine(), std::string("demo: buyCB ") + purchases[i][a].heard + " orderId=" + order +
                                      (open ? " still open" : ""));
            if (open) {
                tapUpperHalf();
                EXPECT_EQ(purchasesStarted(), int(i + 1)) << "a second purchase while one is open";
            }
        }
    }
}

// The key r arms the game's retry timer: after the next refused attempt it buys again while
// that order is open. The host's answers name their orders: the first order's cancel (the
// checkout giving way) and the second's payment each close their own order, and a tap buys
// anew once none is open.
TEST_F(DemoGameTest, KeyRBuysAgainOverAnOrderStillOpenAndEachAnswerClosesItsOwn)
{
    ASSERT_NO_FATAL_FAILURE(startDemo(320, 180, 1));
    keepLogLines();
    auto orderOf = [](const std::string& line) { return line.substr(line.find("orderId=") + 8); };
    answer(R"({"method":"loginCB","game_uin":"u-1"})");
    {
        const GLContextScope::Entry inside(player().contextScope());
        context().scriptEngine()->dispatchKey("keyDown", "r", "KeyR", 82, 0);
    }
    frame();
    EXPECT_EQ(lastLine(), "demo: buy again armed: 2 s after the next refused attempt");

    tapUpperHalf();
    const std::string first = orderOf(lastLine());
    ASSERT_EQ(lastLine(), "demo: buying demo.gems.60 orderId=" + first);
    answer(R"({"method":"buyCB","payResult":1000,"orderOpen":true,"orderId":")" + first + R"("})");
    EXPECT_EQ(lastLine(), "demo: buy again in 2 s, orderId=" + first + " still open");
    ASSERT_TRUE(runFramesUntil("lines[lines.length - 1].indexOf('demo: buying ') === 0", 6000));
    const std::string second = orderOf(lastLine());
    EXPECT_NE(second, first);
    EXPECT_EQ(evaluate("lines[lines.length - 2]"), "demo: buy again now, orderId=" + first + " still open");

    answer(R"({"method":"buyCB","payResult":4,"orderId":")" + first + R"("})");
    EXPECT_EQ(lastLine(), "demo: buyCB cancelled payResult=4 orderId=" + first);
    answer(R"({"method":"buyCB","payResult":0,"orderId":")" + second + R"("})");
    EXPECT_EQ(lastLine(), "demo: buyCB paid payResult=0 orderId=" + second);

    // Disarmed after one retry; nothing open, so a tap buys again.
    tapUpperHalf();
    const std::string third = orderOf(lastLine());
    EXPECT_EQ(lastLine(), "demo: buying demo.gems.60 orderId=" + third);
    answer(R"({"method":"buyCB","payResult":1000,"orderOpen":true,"orderId":")" + third + R"("})");
    EXPECT_EQ(lastLine(), "demo: buyCB failed payResult=1000 orderId=" + third + " still open");
}

// The key t arms a timer: 15 s after the next purchase starts, while that order is still open
// (its payment under way), the game buys again; the refusal of the second order and the first
// order's payment each close their own order.
TEST_F(DemoGameTest, KeyTBuysAgainWhileThePurchaseIsStillBeingPaid)
{
    ASSERT_NO_FATAL_FAILURE(startDemo(320, 180, 1));
    keepLogLines();
    auto orderOf = [](const std::string& line) { return line.substr(line.find("orderId=") + 8); };
    answer(R"({"method":"loginCB","game_uin":"u-1"})");
    {
        const GLContextScope::Entry inside(player().contextScope());
        context().scriptEngine()->dispatchKey("keyDown", "t", "KeyT", 84, 0);
    }
    frame();
    EXPECT_EQ(lastLine(), "demo: buy during the payment armed: 15 s after the next purchase");

    tapUpperHalf();
    const std::string first = orderOf(lastLine());
    ASSERT_EQ(lastLine(), "demo: buying demo.gems.60 orderId=" + first);
    ASSERT_TRUE(runFramesUntil("lines.filter(function (l) { return l.indexOf('demo: buying ') === 0; }).length === 2", 60000));
    const std::string second = orderOf(lastLine());
    EXPECT_NE(second, first);
    EXPECT_EQ(evaluate("lines[lines.length - 2]"), "demo: buy again now, orderId=" + first + " still open");

    answer(R"({"method":"buyCB","payResult":1000,"orderId":")" + second + R"("})");
    EXPECT_EQ(lastLine(), "demo: buyCB failed payResult=1000 orderId=" + second);
    answer(R"({"method":"buyCB","payResult":0,"orderId":")" + first + R"("})");
    EXPECT_EQ(lastLine(), "demo: buyCB paid payResult=0 orderId=" + first);

    // Disarmed after one; nothing open, so a tap buys again.
    tapUpperHalf();
    EXPECT_EQ(lastLine().rfind("demo: buying demo.gems.60 orderId=", 0), 0u) << lastLine();
}

// The key s arms the game to buy again from inside its handling of the next paid answer: the
// paid order closes, the new one starts at once, and it is armed once only.
TEST_F(DemoGameTest, KeySBuysAgainFromInsideThePaidAnswer)
{
    ASSERT_NO_FATAL_FAILURE(startDemo(320, 180, 1));
    keepLogLines();
    auto orderOf = [](const std::string& line) { return line.substr(line.find("orderId=") + 8); };
    auto purchasesStarted = [&] {
        return std::stoi(evaluate("lines.filter(function (l) { return l.indexOf('demo: buying ') === 0; }).length"));
    };
    answer(R"({"method":"loginCB","game_uin":"u-1"})");
    {
        const GLContextScope::Entry inside(player().contextScope());
        context().scriptEngine()->dispatchKey("keyDown", "s", "KeyS", 83, 0);
    }
    frame();
    EXPECT_EQ(lastLine(), "demo: buy again when paid armed: the next paid answer buys again at once");

    tapUpperHalf();
    const std::string first = orderOf(lastLine());
    // A failed attempt buys nothing.
    answer(R"({"method":"buyCB","payResult":1000,"orderOpen":true,"orderId":")" + first + R"("})");
    EXPECT_EQ(purchasesStarted(), 1);
    answer(R"({"method":"buyCB","payResult":0,"orderId":")" + first + R"("})");
    ASSERT_EQ(purchasesStarted(), 2);
    const std::string second = orderOf(lastLine());
    EXPECT_NE(second, first);
    EXPECT_EQ(evaluate("lines[lines.length - 3]"), "demo: buyCB paid payResult=0 orderId=" + first);
    EXPECT_EQ(evaluate("lines[lines.length - 2]"), "demo: paid, buying again now, orderId=" + first + " paid");

    // Disarmed: the second order's payment buys nothing more.
    answer(R"({"method":"buyCB","payResult":0,"orderId":")" + second + R"("})");
    EXPECT_EQ(lastLine(), "demo: buyCB paid payResult=0 orderId=" + second);
    EXPECT_EQ(purchasesStarted(), 2);
}

} // namespace
} // namespace tolvan::test
