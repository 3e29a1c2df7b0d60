// Pages written for browsers, served by a local server and run by the headless player in
// browser mode: the order of their callbacks against what headless Chromium printed for the
// same page, the external interface both ways, and touches from the game view's bridge.

#include "base/FileHelpers.h"
#include "platform/ApplicationState.h"
#include "runtime/bootstrap/Player.h"
#include "runtime/bootstrap/RuntimeContext.h"
#include "runtime/bootstrap/tests/support/PlayerTesting.h"
#include "runtime/core/ExternalInterface.h"
#include "runtime/core/ScreenMetrics.h"
#include "runtime/core/TouchEvents.h"
#include "tools/testing/LocalServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace tolvan::test {
namespace {

const char* const kPageDir = TOLVAN_TEST_DATA_DIR "/webgame";

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        result.push_back(line);
    return result;
}

// The lines headless Chromium printed for a page (make-expected.sh), without their prefix.
std::vector<std::string> chromiumLines(const std::string& name)
{
    std::vector<std::string> result;
    for (const std::string& line : lines(std::string(readFileBytes(std::string(kPageDir) + "/page/" + name).view())))
        result.push_back(line.substr(std::string("page: ").size()));
    return result;
}

class BrowserPageTest : public PlayerTest {
protected:
    void SetUp() override
    {
        PlayerTest::SetUp();
        server = std::make_unique<LocalServer>(
            std::vector<std::string> {"python3", LocalServer::sourcePath("tools/testing/page_server.py"), "--echo-posts",
                                     "--type", ".utf8.js=text/javascript; charset=utf-8", std::string(kPageDir) + "/page"});
    }
    void TearDown() override
    {
        PlayerTest::TearDown();
        server.reset();
    }


    std::unique_ptr<LocalServer> server;
};

TEST_F(BrowserPageTest, CallbacksRunInTheOrderChromiumRunsThem)
{
    startPlayer({{"Entry", server->url("/index.html?q=1")}});
    ASSERT_TRUE(runFramesUntil("typeof pageLines === 'object' && pageLines.indexOf('done') >= 0"))
        << evaluate("typeof pageLines === 'object' ? pageLines.join('\\n') : 'no page'");

    std::vector<std::string> expected = chromiumLines("expected-chromium.txt");
    // Where the runtime differs on purpose: promise reactions run in the runtime's next timer
    // pass, not as microtasks, so the 0 ms timer set just before them runs first.
    auto timer = std::find(expected.begin(), expected.end(), "timeout 0 beside the promise");
    auto promise = std::find(expected.begin(), expected.end(), "promise a");
    ASSERT_TRUE(timer != expected.end() && promise != expected.end());
    std::rotate(promise, timer, timer + 1);

    EXPECT_EQ(lines(evaluate("pageLines.join('\\n')")), expected);
    // The page's canvas is the screen canvas: the size it set is the screen's canvas size.
    EXPECT_EQ(screenMetrics().canvasWidth(), 320);
    EXPECT_EQ(screenMetrics().canvasHeight(), 240);
}

TEST_F(BrowserPageTest, CreatedScriptsRunBeforeTheirLoadAsInChromium)
{
    // Scripts made by the page, their source set before or after appending or as an
    // attribute, each waited on through its load or error event; then saves enumerated.
    startPlayer({{"Entry", server->url("/scripts.html")}});
    ASSERT_TRUE(runFramesUntil("typeof pageLines === 'object' && pageLines.indexOf('done') >= 0"))
        << evaluate("typeof pageLines === 'object' ? pageLines.join('\\n') : 'no page'");
    EXPECT_EQ(lines(evaluate("pageLines.join('\\n')")), chromiumLines("expected-chromium-scripts.txt"));
}

TEST_F(BrowserPageTest, PageScriptsDecodeByThePagesCharsetUnlessTheirResponseDeclaresOne)
{
    // The page declares iso-8859-1 in a meta element; both scripts hold "café", one in
    // Latin-1 served without a charset, one in UTF-8 served with its own.
    startPlayer({{"Entry", server->url("/charset.html")}});
    ASSERT_TRUE(runFramesUntil("typeof declared === 'string'")) << evaluate("typeof latin1");
    EXPECT_EQ(evaluate("latin1 === 'caf\\u00e9'"), "true");
    EXPECT_EQ(evaluate("declared === 'caf\\u00e9'"), "true");
}

TEST_F(BrowserPageTest, ExternalInterfaceAndTouchesReachThePage)
{
    std::vector<std::string> nativeCalls;
    setRuntimeInterface("callNative", [&nativeCalls](const std::string& value) {
        nativeCalls.push_back(value);
        callJsInterface("callJS", "{\"method\":\"loginCB\"}", NativeContext::current());
    });
    startPlayer({{"Entry", server->url("/touch.html")}});
    ASSERT_TRUE(runFramesUntil("typeof seen === 'object' && seen.length > 0")) << evaluate("typeof seen");
    EXPECT_EQ(nativeCalls, std::vector<std::string> {"{\"method\":\"goLogin\"}"});
    EXPECT_EQ(evaluate("seen.join('|')"), "callJS {\"method\":\"loginCB\"}");

    // The view's touch bridge as the game view feeds it, reaching the live context's tracker;
    // its event clock is the test's: a short tap, then a press of 0.6 s.
    double seconds = 100;
    TouchEvents touches(nullptr, [&seconds] { return seconds; });
    touches.touchesBegan({{1, 10, 20}});
    seconds += 0.1;
    touches.touchesEnded({{1, 12, 21}});
    touches.touchesBegan({{2, 30, 40}});
    seconds += 0.6;
    touches.touchesEnded({{2, 30, 40}});
    // A touch still down when the application stops being active is cancelled, without a
    // click, when it becomes active again.
    touches.touchesBegan({{3, 5, 6}});
    ApplicationState::setState(ApplicationState::Inactive);
    ApplicationState::setState(ApplicationState::Active);
    EXPECT_EQ(evaluate("seen.slice(1).join('|')"),
              "touchstart 10,20|touchend 12,21|click 12,21|touchstart 30,40|touchend 30,40|"
              "touchstart 5,6|touchcancel 0,0");
}

} // namespace
} // namespace tolvan::test
