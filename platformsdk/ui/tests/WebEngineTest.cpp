// The SDK's web views in a process whose game started its script engine first, as the app's
// does: the engine made ready beforehand, a page loads and runs its own script. A process of
// its own, since which thread and main loop the engine takes is settled once per process.

#include "platformsdk/ui/LayerHost.h"
#include "platformsdk/ui/NBHelperButton.h"
#include "platformsdk/ui/NBWebPage.h"
#include "platformsdk/ui/WebEngine.h"
#include "platformsdk/ui/tests/support/HostWindow.h"
#include "tools/testing/GtkTesting.h"
#include "tools/testing/LocalServer.h"

#include <JavaScriptCore/JavaScript.h>
#include <gtest/gtest.h>

using namespace tolvan;

TEST(WebEngineTest, AWebPageLoadsAfterTheGamesScriptEngineStarted)
{
    test::HostWindow screen;
    if (!screen.open(640, 480))
        GTEST_SKIP() << "no display";
    WebEngine::prepare();
    // The game's script engine, started before any web view exists.
    JSGlobalContextRef game = JSGlobalContextCreate(nullptr);
    test::LocalServer pages({"/usr/bin/python3", test::LocalServer::sourcePath("tools/testing/page_server.py"),
                             TOLVAN_TEST_DATA_DIR});
    LayerHost::setCurrent(screen.host.get());
    NBHelperButton::hide();
    {
        NBWebPage page("客服", pages.url("/first.html"));
        page.load();
        screen.host->add(LayerHost::Layer::Presented, page.widget());
        // The first page moves on to the second by its own script.
        EXPECT_TRUE(test::pumpUntil([&] { return page.currentUri().find("second.html") != std::string::npos; }))
            << page.currentUri();
        screen.host->remove(page.widget());
    }
    NBHelperButton::destroyShared();
    LayerHost::setCurrent(nullptr);
    JSGlobalContextRelease(game);
}
