// The demo game (demo/www) served by demo/server.py and run by the headless player: its canvas
// fills the view at the view's pixel ratio and follows the view's size, and taps score, keep
// the best score in local storage and play the tap sound the server makes.

#include "runtime/audio/tests/support/WaveCapture.h"
#include "runtime/bootstrap/GLContextScope.h"
#include "runtime/bootstrap/Player.h"
#include "runtime/bootstrap/tests/support/PlayerTesting.h"
#include "runtime/core/ScreenMetrics.h"
#include "runtime/core/TouchEvents.h"
#include "tools/testing/LocalServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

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


    LocalServer server {{"python3", LocalServer::sourcePath("demo/server.py")}};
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

} // namespace
} // namespace tolvan::test
