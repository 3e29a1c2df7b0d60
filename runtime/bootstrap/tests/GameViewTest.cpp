// The game view in a real window under X: the runtime's screen context renders into its own
// framebuffer, presents, and the view's GL area shows it.
#include "platform/GLPlatform.h"
#include "platform/GLPresenterView.h"
#include "runtime/bootstrap/GLContextScope.h"
#include "runtime/bootstrap/GameView.h"
#include "runtime/graphics/gl/GLCalls.h"
#include "runtime/graphics/gl/GLContext.h"
#include "tools/testing/GLTestWindow.h"
#include "tools/testing/GtkTesting.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <chrono>
#include <cstdlib>

using namespace tolvan;
using tolvan::test::pumpUntil;

namespace {

// Runs a GameView in a real GTK window and checks it by screen pixels, layout callbacks and
// recorded touches. Host stands in for the player: it owns the screen context and the scope that
// keeps it apart from GTK's, lays out the framebuffer when the view asks, and draws single-colour
// frames. A presented frame goes from the screen context's texture through the presenter's GL area
// to the window, which the test reads back. Rendering and layout need the main loop, so the test
// pumps it until a counter or a pixel changes.
void pumpFor(std::chrono::milliseconds span)
{
    const auto end = std::chrono::steady_clock::now() + span;
    // The limit is one second longer than the span, so the elapsed time ends the wait and not the
    // timeout.
    pumpUntil([&] { return std::chrono::steady_clock::now() >= end; }, span + std::chrono::seconds(1));
}

// Plays the player's part: the context scope, the screen context and the layout step.
struct Host : GameViewHost {
    GLContextScope& contextScope() override { return scope; }
    // The view calls this with its new size. The test waits for layouts to grow and then compares
    // the recorded size with the view's own.
    void layoutScreen(int32_t width, int32_t height) override
    {
        screen->makeContextCurrent();
        screen->layoutFramebuffer(width, height);
        lastWidth = width;
        lastHeight = height;
        // The status is that of the framebuffer layoutFramebuffer left bound, so it is read before
        // anything else is bound.
        complete = gl::checkFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        ++layouts;
    }
    void exitTextEditing() override { ++editingEnded; }

    // One frame of the runtime: clear the screen to a colour and present it.
    void drawFrame(float r, float g, float b)
    {
        // Held for the whole frame, so that GTK finds its own context current again afterwards.
        const GLContextScope::Entry inside(scope);
        screen->makeContextCurrent();
        gl::bindFramebuffer(GL_FRAMEBUFFER, screen->getDefaultFramebuffer());
        gl::viewport(0, 0, screen->drawableWidth(), screen->drawableHeight());
        gl::clearColor(r, g, b, 1);
        gl::clear(GL_COLOR_BUFFER_BIT);
        screen->present();
    }

    // Changes the screen's framebuffer but leaves out present, to show that unfinished drawing
    // does not reach the window.
    void clearWithoutPresenting(float r, float g, float b)
    {
        const GLContextScope::Entry inside(scope);
        screen->makeContextCurrent();
        gl::bindFramebuffer(GL_FRAMEBUFFER, screen->getDefaultFramebuffer());
        gl::clearColor(r, g, b, 1);
        gl::clear(GL_COLOR_BUFFER_BIT);
        // Waits until the clear has really been carried out; otherwise the window could look
        // unchanged just because the GPU was late.
        glFinish();
    }

    // Declared before the screen context, so it is destroyed after it.
    GLContextScope scope;
    std::unique_ptr<GLContext> screen;
    int32_t lastWidth = 0, lastHeight = 0;
    bool complete = false;
    int layouts = 0;
    int editingEnded = 0;
};

// Writes each touch call as text, so that one string comparison checks kind, order, count and
// position. Calls to update are only counted.
struct Recorder : TouchBridge {
    void touchesBegan(const std::vector<ViewTouch>& t) override { log += "began " + describe(t); }
    void touchesMoved(const std::vector<ViewTouch>& t) override { log += "moved " + describe(t); }
    void touchesEnded(const std::vector<ViewTouch>& t) override { log += "ended " + describe(t); }
    void touchesCancelled(const std::vector<ViewTouch>& t) override { log += "cancelled " + describe(t); }
    void update() override { ++updates; }
    static std::string describe(const std::vector<ViewTouch>& t)
    {
        // Takes only the first touch, so the list must not be empty. One touch at (10, 20) gives
        // "1@10,20;", with fractions cut off.
        return std::to_string(t.size()) + "@" + std::to_string(int(t[0].x)) + "," + std::to_string(int(t[0].y)) + ";";
    }
    std::string log;
    int updates = 0;
};

// The window's pixel at (x, y), as the X server shows it.
std::array<int, 3> screenshotPixel(Gtk::Window& window, int x, int y)
{
    auto pixbuf = Gdk::Pixbuf::create(window.get_window(), x, y, 1, 1);
    // A failed grab gives -1 in each channel, which matches neither colour the test expects.
    if (!pixbuf)
        return {-1, -1, -1};
    const guint8* p = pixbuf->get_pixels();
    return {p[0], p[1], p[2]};
}

// Allows each channel to be off by up to 3: for an expected 51, 54 passes and 55 does not.
bool near(const std::array<int, 3>& pixel, std::array<int, 3> expected)
{
    for (size_t i = 0; i < 3; ++i) {
        if (std::abs(pixel[i] - expected[i]) > 3)
            return false;
    }
    return true;
}

} // namespace

TEST(WindowedView, ShowsTheRuntimesFrameAndFollowsResizes)
{
    if (!test::initGtk())
        GTEST_SKIP() << "no display";

    test::GLTestWindow game(160, 120);
    ASSERT_TRUE(game.installGLPlatform());
    Gtk::Window& window = game.window;

    Host host;
    {
        // Creating the context inside the scope keeps it from staying current for GTK's own
        // drawing.
        const GLContextScope::Entry inside(host.scope);
        host.screen = std::make_unique<GLContext>();
    }
    ASSERT_TRUE(host.screen->valid()) << "no GLES context from the window (is GDK_GL=gles set?)";

    auto view = GameView::create(false, host);
    ASSERT_NE(view, nullptr);
    auto recorder = std::make_unique<Recorder>();
    // The view takes ownership of the recorder; this pointer is for reading the log and is good
    // only while the view keeps it.
    Recorder* touches = recorder.get();
    view->setTouchBridge(std::move(recorder));
    game.overlay.add(view->presenter().widget());
    window.show_all();

    // Waits for the width as well, since a layout may come before the window has its full size.
    ASSERT_TRUE(pumpUntil([&] { return host.layouts > 0 && view->getWidth() >= 160; }));
    EXPECT_EQ(host.lastWidth, view->getWidth());
    EXPECT_EQ(host.lastHeight, view->getHeight());
    EXPECT_TRUE(host.complete);

    // The runtime clears to a colour and presents; the window shows that colour.
    int rendered = view->presenter().renderedFrames();
    host.drawFrame(0.2f, 0.4f, 0.6f);
    // The presenter has the texture as soon as present returns, before the area has drawn it.
    EXPECT_EQ(view->presenter().presentedTexture(), host.screen->displayTexture());
    ASSERT_TRUE(pumpUntil([&] { return view->presenter().renderedFrames() > rendered; }));
    // A rendered area is not yet on the screen; this gives the window time to show it.
    pumpFor(std::chrono::milliseconds(100));
    const auto box = view->presenter().widget().get_allocation();
    // The cleared colour times 255: 0.2, 0.4 and 0.6 give 51, 102 and 153.
    const std::array<int, 3> blue{51, 102, 153};
    EXPECT_TRUE(pumpUntil([&] { return near(screenshotPixel(window, box.get_x() + box.get_width() / 2, box.get_y() + box.get_height() / 2), blue); }))
        << "centre pixel " << [&] { auto p = screenshotPixel(window, box.get_x() + box.get_width() / 2, box.get_y() + box.get_height() / 2); return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]); }();

    // The next frame starts by clearing the screen; until it is presented the window keeps
    // showing the last presented frame.
    host.clearWithoutPresenting(0, 0, 0);
    rendered = view->presenter().renderedFrames();
    // Forces the area to draw again from what it holds; without a redraw, an unchanged pixel would
    // prove nothing.
    view->presenter().widget().queue_draw();
    ASSERT_TRUE(pumpUntil([&] { return view->presenter().renderedFrames() > rendered; }));
    pumpFor(std::chrono::milliseconds(100));
    // Checked once instead of polled: the pixel was blue before, so a poll could succeed too
    // early.
    EXPECT_TRUE(near(screenshotPixel(window, box.get_x() + box.get_width() / 2, box.get_y() + box.get_height() / 2), blue));

    // A larger window lays the view out again with a complete framebuffer of the new size.
    const int layouts = host.layouts;
    // The layout count is taken before the resize, so that only a layout caused by it ends the
    // wait.
    window.resize(300, 200);
    ASSERT_TRUE(pumpUntil([&] { return host.layouts > layouts && view->getWidth() >= 300; }));
    EXPECT_EQ(host.lastWidth, view->getWidth());
    EXPECT_EQ(host.lastHeight, view->getHeight());
    EXPECT_EQ(host.screen->drawableWidth(), view->getWidth());
    EXPECT_EQ(host.screen->drawableHeight(), view->getHeight());
    EXPECT_TRUE(host.complete);

    // Read before drawing, so that the render this frame causes is counted as new.
    rendered = view->presenter().renderedFrames();
    host.drawFrame(0.8f, 0.2f, 0.0f);
    ASSERT_TRUE(pumpUntil([&] { return view->presenter().renderedFrames() > rendered; }));
    const auto grown = view->presenter().widget().get_allocation();
    const std::array<int, 3> orange{204, 51, 0};
    // Five pixels in from the bottom right corner lies in the area gained by the resize, so a
    // frame still drawn at the old size would miss it.
    EXPECT_TRUE(pumpUntil([&] { return near(screenshotPixel(window, grown.get_x() + grown.get_width() - 5, grown.get_y() + grown.get_height() - 5), orange); }));
    EXPECT_TRUE(near(screenshotPixel(window, grown.get_x() + 5, grown.get_y() + 5), orange));

    // Mouse button 1 acts as one touch; a touch that begins ends text editing first.
    view->touchesBegan({ViewTouch{1, 10, 20}});
    view->update();
    EXPECT_EQ(touches->log, "began 1@10,20;");
    EXPECT_EQ(host.editingEnded, 1);
    EXPECT_EQ(touches->updates, 1);
    GtkWidget* area = GTK_WIDGET(view->presenter().widget().gobj());
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
    // Builds a GDK event by hand and gives it straight to the GL area, so the test needs no real
    // pointer or touch screen.
    auto send = [&](GdkEventType type, double x, double y, GdkEventSequence* sequence = nullptr) {
        GdkEvent* event = gdk_event_new(type);
        // The event owns a reference to its window, which gdk_event_free releases, so one is added
        // here.
        event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(area)));
        if (type == GDK_BUTTON_PRESS || type == GDK_BUTTON_RELEASE) {
            event->button.button = 1;
            event->button.x = x;
            event->button.y = y;
        } else if (type == GDK_MOTION_NOTIFY) {
            event->motion.x = x;
            event->motion.y = y;
            // Set on every motion, even the one sent after the release, so the view has to go by
            // the presses it has seen and not by this mask.
            event->motion.state = GDK_BUTTON1_MASK;
        } else {
            event->touch.x = x;
            event->touch.y = y;
            event->touch.sequence = sequence;
        }
        gdk_event_set_device(event, pointer);
        gtk_widget_event(area, event);
        gdk_event_free(event);
    };
    touches->log.clear();
    send(GDK_BUTTON_PRESS, 30, 40);
    send(GDK_MOTION_NOTIFY, 31, 42);
    send(GDK_BUTTON_RELEASE, 32, 44);
    send(GDK_MOTION_NOTIFY, 50, 50); // no button held: not a touch
    EXPECT_EQ(touches->log, "began 1@30,40;moved 1@31,42;ended 1@32,44;");
    touches->log.clear();
    // A made-up pointer that serves only as an identity: the three events that carry it belong to
    // the same touch.
    auto* sequence = reinterpret_cast<GdkEventSequence*>(uintptr_t(0x1000));
    send(GDK_TOUCH_BEGIN, 5, 6, sequence);
    send(GDK_TOUCH_UPDATE, 7, 8, sequence);
    send(GDK_TOUCH_CANCEL, 7, 8, sequence);
    EXPECT_EQ(touches->log, "began 1@5,6;moved 1@7,8;cancelled 1@7,8;");
    // One for each beginning: the direct call, the button press and the touch. Moves, ends and
    // cancels add nothing.
    EXPECT_EQ(host.editingEnded, 3);

    // Tear down as the player does: the view first, then the screen context in the scope.
    view->destroy();
    view.reset();
    {
        const GLContextScope::Entry inside(host.scope);
        host.screen.reset();
    }
    // Comes last, once the view and the screen context are gone.
    GLPlatform::uninstall();
}
