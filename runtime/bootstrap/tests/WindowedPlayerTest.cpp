// A windowed player under X: mouse button 1 on the GL area reaches a browser page's touch
// listeners and gives one click; keys pressed in the window reach the page's keydown and keyup
// listeners; frames that change nothing are not shown again; a page that draws once still
// shows its scene 5 s later, as Chromium shows it.

#include "base/RuntimeOptions.h"
#include "platform/GLPlatform.h"
#include "platform/GLPresenterView.h"
#include "runtime/bootstrap/DirectorCaller.h"
#include "runtime/bootstrap/InputBox.h"
#include "runtime/bootstrap/InputBoxImp.h"
#include "runtime/bootstrap/Player.h"
#include "runtime/bootstrap/RuntimeContext.h"
#include "runtime/core/ExternalInterface.h"
#include "runtime/core/JsValueHelpers.h"
#include "runtime/core/ScriptEngine.h"
#include "tools/testing/GLTestWindow.h"
#include "tools/testing/GtkTesting.h"
#include "tools/testing/LocalServer.h"
#include "tools/testing/TempHome.h"

#include <gtest/gtest.h>
#include <gdk/gdkx.h>
#include <gtkmm.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <utility>

namespace tolvan::test {
namespace {

// The player loads its page from a local server: allow it longer than the default wait.
constexpr std::chrono::seconds kPageTimeout(15);

std::string evaluate(Player& player, const std::string& script)
{
    ScriptEngine* engine = player.getContext() ? player.getContext()->scriptEngine() : nullptr;
    if (!engine)
        return "no engine";
    ScriptValue result = engine->evaluate(script.c_str(), "test.js");
    return result.raw() ? jsValueToStdString(engine->globalContext(), result.raw()) : "undefined";
}

// A windowed player on a page of the local page server, stepped by hand.
class WindowedPlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!initGtk())
            GTEST_SKIP() << "no display";
        game_ = std::make_unique<GLTestWindow>(160, 120);
        ASSERT_TRUE(game_->installGLPlatform());
        RuntimeOptions::clear();
        DirectorCaller::sharedDirectorCaller().setManualStepping(true);
        view_ = player().createGameView(false);
        ASSERT_NE(view_, nullptr);
        game_->overlay.add(view_->presenter().widget());
        game_->window.show_all();
        ASSERT_TRUE(pumpUntil([&] { return view_->getWidth() >= 160; }, kPageTimeout));
    }

    void TearDown() override
    {
        if (view_)
            player().destroy();
        clearRuntimeInterfaces();
        RuntimeOptions::clear();
        GLPlatform::uninstall();
    }

    static Player& player() { return Player::getInstance(); }

    // Starts `page` and waits until its script defined `ready`; `rootView` takes input boxes.
    void load(const std::string& page, const std::string& ready, void* rootView = nullptr)
    {
        player().initWithViewController(rootView, {0, 0, 160, 120});
        player().addOptions({{"Entry", server_.url(page)}});
        player().start();
        ASSERT_TRUE(pumpUntil([&] {
            DirectorCaller::sharedDirectorCaller().doCaller();
            return evaluate(player(), ready) == "true";
        }, kPageTimeout));
    }

    GtkWidget* area() const { return GTK_WIDGET(view_->presenter().widget().gobj()); }

    TempHome home_;
    LocalServer server_ {{"python3", LocalServer::sourcePath("tools/testing/page_server.py"), "--echo-posts",
                          TOLVAN_TEST_DATA_DIR "/webgame/page"}};
    std::unique_ptr<GLTestWindow> game_;
    GameView* view_ = nullptr;
};

TEST_F(WindowedPlayerTest, ButtonOneOnTheViewIsATapOnThePage)
{
    load("/touch.html", "typeof seen === 'object' && typeof canvas === 'object'");
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
    auto press = [&](GdkEventType type, double x, double y) {
        GdkEvent* event = gdk_event_new(type);
        event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(area())));
        event->button.button = 1;
        event->button.x = x;
        event->button.y = y;
        gdk_event_set_device(event, pointer);
        gtk_widget_event(area(), event);
        gdk_event_free(event);
    };
    press(GDK_BUTTON_PRESS, 30, 40);
    press(GDK_BUTTON_RELEASE, 31, 41);
    DirectorCaller::sharedDirectorCaller().doCaller();
    EXPECT_EQ(evaluate(player(), "seen.filter(function (line) { return line.indexOf('callJS') < 0; }).join('|')"),
              "touchstart 30,40|touchend 31,41|click 31,41");
}

// A tap is short by the times of its press and release, not by when they are handled: a long
// frame between them leaves it a tap, and a press held long stays no click however quickly its
// events are handled.
TEST_F(WindowedPlayerTest, ATapIsTimedByItsEventsNotByTheirHandling)
{
    load("/touch.html", "typeof seen === 'object' && typeof canvas === 'object'");
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
    auto send = [&](GdkEventType type, guint32 time) {
        GdkEvent* event = gdk_event_new(type);
        event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(area())));
        event->button.button = 1;
        event->button.x = 30;
        event->button.y = 40;
        event->button.time = time;
        gdk_event_set_device(event, pointer);
        gtk_widget_event(area(), event);
        gdk_event_free(event);
    };
    struct Case {
        const char* name;
        guint32 heldMs;
        std::chrono::milliseconds handledAfter;
        const char* seen;
    };
    const Case cases[] = {
        {"a tap with a long frame between", 80, std::chrono::milliseconds(700), "touchstart 30,40|touchend 30,40|click 30,40"},
        {"a long press handled at once", 700, std::chrono::milliseconds(0), "touchstart 30,40|touchend 30,40"},
    };
    guint32 now = 100000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        evaluate(player(), "seen.length = 0");
        send(GDK_BUTTON_PRESS, now);
        std::this_thread::sleep_for(c.handledAfter);
        send(GDK_BUTTON_RELEASE, now + c.heldMs);
        now += 10000;
        DirectorCaller::sharedDirectorCaller().doCaller();
        EXPECT_EQ(evaluate(player(), "seen.filter(function (line) { return line.indexOf('callJS') < 0; }).join('|')"), c.seen);
    }
}

TEST_F(WindowedPlayerTest, KeysInTheWindowReachThePageAsKeydownAndKeyup)
{
    load("/keys.html", "typeof seen === 'object'");
    GtkWidget* toplevel = GTK_WIDGET(game_->window.gobj());
    GdkDisplay* display = gdk_display_get_default();
    GdkDevice* keyboard = gdk_seat_get_keyboard(gdk_display_get_default_seat(display));
    // Sent to the window, as X delivers them: the window hands them to its focus widget.
    auto key = [&](GdkEventType type, guint keyval, guint state) {
        GdkKeymapKey* entries = nullptr;
        gint count = 0;
        ASSERT_TRUE(gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), gdk_keyval_to_lower(keyval),
                                                      &entries, &count));
        GdkEvent* event = gdk_event_new(type);
        event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(toplevel)));
        event->key.keyval = keyval;
        event->key.state = state;
        event->key.hardware_keycode = guint16(entries[0].keycode);
        event->key.group = guint8(entries[0].group);
        g_free(entries);
        gdk_event_set_device(event, keyboard);
        gtk_widget_event(toplevel, event);
        gdk_event_free(event);
    };
    const struct {
        GdkEventType type;
        guint keyval;
        guint state;
        const char* seen; // what the page's listeners saw, one entry per listener
    } rows[] = {
        {GDK_KEY_PRESS, GDK_KEY_a, 0, "document keydown a KeyA 65|window keydown a KeyA 65"},
        {GDK_KEY_RELEASE, GDK_KEY_a, 0, "window keyup a KeyA 65"},
        {GDK_KEY_PRESS, GDK_KEY_A, GDK_SHIFT_MASK, "document keydown A KeyA 65 S|window keydown A KeyA 65 S"},
        // X repeats a held key as presses without releases.
        {GDK_KEY_PRESS, GDK_KEY_A, GDK_SHIFT_MASK, "document keydown A KeyA 65 SR|window keydown A KeyA 65 SR"},
        {GDK_KEY_RELEASE, GDK_KEY_A, GDK_SHIFT_MASK, "window keyup A KeyA 65 S"},
        {GDK_KEY_PRESS, GDK_KEY_Return, GDK_CONTROL_MASK, "document keydown Enter Enter 13 C|window keydown Enter Enter 13 C"},
        {GDK_KEY_PRESS, GDK_KEY_Left, 0, "document keydown ArrowLeft ArrowLeft 37|window keydown ArrowLeft ArrowLeft 37"},
    };
    for (const auto& row : rows) {
        evaluate(player(), "seen = []");
        key(row.type, row.keyval, row.state);
        EXPECT_EQ(evaluate(player(), "seen.join('|')"), row.seen) << gdk_keyval_name(row.keyval);
    }
}

TEST_F(WindowedPlayerTest, FramesOfAPageThatDrawsNothingAreNotShownAgain)
{
    load("/keys.html", "typeof seen === 'object'");
    auto runFrames = [&](int count) {
        for (int i = 0; i < count; ++i) {
            DirectorCaller::sharedDirectorCaller().doCaller();
            pumpUntil([] { return false; }, std::chrono::milliseconds(30));
        }
    };
    // The first frames show the page's blank screen, maybe a paint late (the renderer's fence);
    // from then on ten frames in a row change nothing on screen.
    bool settled = false;
    for (int attempt = 0; attempt < 10 && !settled; ++attempt) {
        const int painted = view_->presenter().renderedFrames();
        const uint32_t shown = view_->presenter().presentedTexture();
        runFrames(10);
        settled = view_->presenter().renderedFrames() == painted && view_->presenter().presentedTexture() == shown;
    }
    EXPECT_TRUE(settled);
}

// The draw-once pages of runtime/graphics/webgl/tests/data/draw-once in a 64 x 64 window, read
// back from the window after 5 s of frames that draw nothing, against Chromium's PNG.
class DrawOnceWindowTest : public ::testing::TestWithParam<std::pair<const char*, const char*>> {
protected:
    void SetUp() override
    {
        if (!initGtk())
            GTEST_SKIP() << "no display";
        game_ = std::make_unique<GLTestWindow>(64, 64);
        ASSERT_TRUE(game_->installGLPlatform());
        RuntimeOptions::clear();
        DirectorCaller::sharedDirectorCaller().setManualStepping(true);
        view_ = Player::getInstance().createGameView(false);
        ASSERT_NE(view_, nullptr);
        game_->overlay.add(view_->presenter().widget());
        game_->window.show_all();
        ASSERT_TRUE(pumpUntil([&] { return view_->getWidth() >= 64; }, kPageTimeout));
    }

    void TearDown() override
    {
        if (view_)
            Player::getInstance().destroy();
        clearRuntimeInterfaces();
        RuntimeOptions::clear();
        GLPlatform::uninstall();
    }

    TempHome home_;
    LocalServer server_ {{"python3", LocalServer::sourcePath("tools/testing/page_server.py"),
                          LocalServer::sourcePath("runtime/graphics/webgl/tests/data")}};
    std::unique_ptr<GLTestWindow> game_;
    GameView* view_ = nullptr;
};

TEST_P(DrawOnceWindowTest, TheWindowShowsTheSceneFiveSecondsLater)
{
    const auto [page, referenceFile] = GetParam();
    Player& player = Player::getInstance();
    player.initWithViewController(nullptr, {0, 0, 64, 64});
    player.addOptions({{"Entry", server_.url(std::string("/draw-once/") + page)}});
    player.start();
    ASSERT_TRUE(pumpUntil([&] {
        DirectorCaller::sharedDirectorCaller().doCaller();
        return player.getContext() && player.getContext()->playerState() == PlayerRunning;
    }, kPageTimeout));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
        DirectorCaller::sharedDirectorCaller().doCaller();
        pumpUntil([] { return false; }, std::chrono::milliseconds(16));
    }

    auto reference = Gdk::Pixbuf::create_from_file(
        LocalServer::sourcePath(std::string("runtime/graphics/webgl/tests/data/draw-once/") + referenceFile));
    ASSERT_TRUE(reference);
    int x = 0, y = 0;
    view_->presenter().widget().translate_coordinates(game_->window, 0, 0, x, y);
    auto shown = Gdk::Pixbuf::create(game_->window.get_window(), x, y, reference->get_width(), reference->get_height());
    ASSERT_TRUE(shown);
    // Rasterisers may differ by a step along edges: a pixel counts as different past 12 levels
    // in any colour channel, and at most 1% may differ.
    int different = 0;
    for (int row = 0; row < reference->get_height(); ++row) {
        const guint8* ours = shown->get_pixels() + row * shown->get_rowstride();
        const guint8* theirs = reference->get_pixels() + row * reference->get_rowstride();
        for (int column = 0; column < reference->get_width(); ++column) {
            const guint8* a = ours + column * shown->get_n_channels();
            const guint8* b = theirs + column * reference->get_n_channels();
            different += std::abs(a[0] - b[0]) > 12 || std::abs(a[1] - b[1]) > 12 || std::abs(a[2] - b[2]) > 12;
        }
    }
    const int total = reference->get_width() * reference->get_height();
    EXPECT_LE(different, total / 100) << different << " of " << total << " pixels differ";
}

INSTANTIATE_TEST_SUITE_P(Pages, DrawOnceWindowTest,
                         ::testing::Values(std::make_pair("index.html", "reference.png"),
                                           std::make_pair("canvas2d.html", "reference-2d.png")),
                         [](const auto& info) {
                             std::string name = info.param.first;
                             return name.substr(0, name.find('.'));
                         });

// The widget over the game view in the overlay (an input box), or null.
Gtk::Widget* boxOver(Gtk::Overlay& overlay, Gtk::Widget& game)
{
    for (Gtk::Widget* child : overlay.get_children())
        if (child != &game)
            return child;
    return nullptr;
}

TEST_F(WindowedPlayerTest, FocusedInputShowsANativeBoxThatTypedKeysAndEnterDrive)
{
    load("/input.html", "typeof line === 'object'", &game_->overlay);
    Gtk::Widget& game = view_->presenter().widget();
    evaluate(player(), "line.focus()");
    Gtk::Widget* shown = boxOver(game_->overlay, game);
    ASSERT_NE(shown, nullptr);
    ASSERT_NE(dynamic_cast<Gtk::Entry*>(shown), nullptr);
    ASSERT_TRUE(pumpUntil([&] { return shown->get_allocated_width() == 100 && shown->is_focus(); }));
    int x = -1, y = -1;
    shown->translate_coordinates(game_->overlay, 0, 0, x, y);
    EXPECT_EQ(x, 20);
    EXPECT_EQ(y, 30);

    // Keys typed on the display: one input event per edit, never past the limit of 5.
    const unsigned long window = gdk_x11_window_get_xid(game_->window.get_window()->gobj());
    const std::string xdotool = "xdotool windowfocus --sync " + std::to_string(window);
    ASSERT_EQ(std::system((xdotool + " type --delay 40 abcdefg").c_str()), 0);
    ASSERT_TRUE(pumpUntil([&] { return evaluate(player(), "seen.length") == "5"; }));
    pumpUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(evaluate(player(), "seen.join('|')"),
              "input input a|input input ab|input input abc|input input abcd|input input abcde");
    EXPECT_EQ(evaluate(player(), "line.value"), "abcde");

    // Enter ends editing: the element is blurred with its value and the box goes.
    evaluate(player(), "seen = []");
    ASSERT_EQ(std::system((xdotool + " key Return").c_str()), 0);
    ASSERT_TRUE(pumpUntil([&] { return boxOver(game_->overlay, game) == nullptr; }));
    EXPECT_EQ(evaluate(player(), "seen.join('|')"), "input blur abcde");
    EXPECT_FALSE(InputBox::imp()->editing());
}

TEST_F(WindowedPlayerTest, BlurGivesTheFinalTextAndARemovedElementLosesItsBoxAtOnce)
{
    load("/input.html", "typeof area === 'object'", &game_->overlay);
    Gtk::Widget& game = view_->presenter().widget();
    evaluate(player(), "area.focus()");
    auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(boxOver(game_->overlay, game));
    ASSERT_NE(scroller, nullptr) << "a text area gets a multi-line text view";
    auto* text = dynamic_cast<Gtk::TextView*>(scroller->get_child());
    ASSERT_NE(text, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return scroller->get_allocated_height() == 24; }));

    // An edit the script has not heard of yet reaches it before the blur, once.
    text->get_buffer()->set_text("two\nlines");
    evaluate(player(), "area.blur()");
    EXPECT_EQ(evaluate(player(), "seen.join('|')"), "textarea input two\nlines|textarea blur two\nlines");
    EXPECT_EQ(boxOver(game_->overlay, game), nullptr);
    pumpUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(evaluate(player(), "seen.length"), "2");

    // The script's own value is shown, not echoed; removing the element closes the box.
    evaluate(player(), "seen = []; line.focus(); line.value = 'set'");
    auto* entry = dynamic_cast<Gtk::Entry*>(boxOver(game_->overlay, game));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(std::string(entry->get_text()), "set");
    evaluate(player(), "document.body.removeChild(line)");
    EXPECT_EQ(boxOver(game_->overlay, game), nullptr);
    EXPECT_EQ(evaluate(player(), "seen.join('|')"), "input blur set");
}

// The colour on screen at (x, y) of the window, as X shows it.
std::array<int, 3> windowPixel(Gtk::Window& window, int x, int y)
{
    GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(gtk_widget_get_window(GTK_WIDGET(window.gobj())), x, y, 1, 1);
    if (!pixbuf)
        return {-1, -1, -1};
    const guchar* p = gdk_pixbuf_get_pixels(pixbuf);
    const std::array<int, 3> rgb {p[0], p[1], p[2]};
    g_object_unref(pixbuf);
    return rgb;
}

// A page that leaves the left half of its screen transparent and paints the right half red,
// over a window whose own background is green: whether the view shows the green (with the
// option "transparent" 1) or black on the left, once the page drew.
bool showsHalves(Gtk::Window& window, bool transparent)
{
    auto css = Gtk::CssProvider::create();
    css->load_from_data("window { background-color: #00ff00; background-image: none; }");
    window.get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
    const std::array<int, 3> left = transparent ? std::array<int, 3> {0, 255, 0} : std::array<int, 3> {0, 0, 0};
    const std::array<int, 3> red {255, 0, 0};
    const bool shown = pumpUntil([&] {
        DirectorCaller::sharedDirectorCaller().doCaller();
        return windowPixel(window, 140, 60) == red && windowPixel(window, 20, 60) == left;
    }, std::chrono::seconds(10));
    const auto seen = windowPixel(window, 20, 60), right = windowPixel(window, 140, 60);
    EXPECT_TRUE(shown) << "left " << seen[0] << "," << seen[1] << "," << seen[2] << " right " << right[0] << "," << right[1] << ","
                       << right[2];
    return shown;
}

TEST_F(WindowedPlayerTest, TheTransparentOptionShowsWhatLiesUnderTheView)
{
    player().addOptions({{"transparent", "1"}});
    load("/transparent.html", "frames > 3");
    showsHalves(game_->window, true);
}

TEST_F(WindowedPlayerTest, WithoutTheOptionTheViewIsOpaque)
{
    load("/transparent.html", "frames > 3");
    showsHalves(game_->window, false);
}

} // namespace
} // namespace tolvan::test
