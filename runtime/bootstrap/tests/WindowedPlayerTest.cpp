// Touches through the game view under X: mouse button 1 on the GL area of a windowed player
// reaches a browser page's touch listeners and gives one click.

#include "platform/GLPlatform.h"
#include "platform/GLPresenterView.h"
#include "runtime/bootstrap/DirectorCaller.h"
#include "runtime/bootstrap/iOSNativeContext.h"
#include "runtime/bootstrap/iOSNativePlayer.h"
#include "runtime/core/ExternalInterface.h"
#include "runtime/core/JsValueHelpers.h"
#include "runtime/core/RuntimeOptions.h"
#include "runtime/core/ScriptEngine.h"
#include "tools/testing/GLTestWindow.h"
#include "tools/testing/GtkTesting.h"
#include "tools/testing/LocalServer.h"
#include "tools/testing/TempHome.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <chrono>

namespace tolvan::test {
namespace {

// The player loads its page from a local server: allow it longer than the default wait.
constexpr std::chrono::seconds kPageTimeout(15);

std::string evaluate(iOSNativePlayer& player, const std::string& script)
{
    ScriptEngine* engine = player.getContext() ? player.getContext()->scriptEngine() : nullptr;
    if (!engine)
        return "no engine";
    ScriptValue result = engine->evaluate(script.c_str(), "test.js");
    return result.raw() ? jsValueToStdString(engine->globalContext(), result.raw()) : "undefined";
}

TEST(WindowedTouchTest, ButtonOneOnTheViewIsATapOnThePage)
{
    if (!initGtk())
        GTEST_SKIP() << "no display";
    TempHome home;
    LocalServer server({"python3", LocalServer::sourcePath("tools/testing/page_server.py"), "--echo-posts",
                        TOLVAN_TEST_DATA_DIR "/webgame/page"});

    GLTestWindow game(160, 120);
    ASSERT_TRUE(game.installGLPlatform());
    RuntimeOptions::clear();
    DirectorCaller::sharedDirectorCaller().setManualStepping(true);

    iOSNativePlayer& player = iOSNativePlayer::getInstance();
    EAGLView* view = player.createEAGLView(false);
    ASSERT_NE(view, nullptr);
    game.overlay.add(view->presenter().widget());
    game.window.show_all();
    ASSERT_TRUE(pumpUntil([&] { return view->getWidth() >= 160; }, kPageTimeout));
    player.initWithViewController(nullptr, {0, 0, 160, 120});
    player.addOptions({{"Entry", server.url("/touch.html")}});
    player.start();
    ASSERT_TRUE(pumpUntil([&] {
        DirectorCaller::sharedDirectorCaller().doCaller();
        return evaluate(player, "typeof seen === 'object' && typeof canvas === 'object'") == "true";
    }, kPageTimeout));

    GtkWidget* area = GTK_WIDGET(view->presenter().widget().gobj());
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
    auto press = [&](GdkEventType type, double x, double y) {
        GdkEvent* event = gdk_event_new(type);
        event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(area)));
        event->button.button = 1;
        event->button.x = x;
        event->button.y = y;
        gdk_event_set_device(event, pointer);
        gtk_widget_event(area, event);
        gdk_event_free(event);
    };
    press(GDK_BUTTON_PRESS, 30, 40);
    press(GDK_BUTTON_RELEASE, 31, 41);
    DirectorCaller::sharedDirectorCaller().doCaller();
    EXPECT_EQ(evaluate(player, "seen.filter(function (line) { return line.indexOf('callJS') < 0; }).join('|')"),
              "touchstart 30,40|touchend 31,41|click 31,41");

    player.destroy();
    clearRuntimeInterfaces();
    RuntimeOptions::clear();
    GLPlatform::uninstall();
}

} // namespace
} // namespace tolvan::test
