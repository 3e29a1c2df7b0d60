/*
 * Checks how canvas size, style box, window size and pixel ratio combine into scales and offsets,
 * and how a frame is fitted around a screen's cutout. The ScreenMetrics cases feed values through
 * the setters and read the derived numbers back, resetting where a new set of values begins. The
 * ScreenAdapter cases work on static state that would carry over from one test to the next, so
 * they reset it before they start and when they end.
 */
#include "base/FrameTasks.h"
#include "base/WorkerPool.h"
#include "runtime/core/RuntimeServices.h"
#include "runtime/core/ScreenAdapter.h"
#include "runtime/core/ScreenMetrics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace tolvan;

namespace {

class ScreenMetricsTest : public testing::Test {
protected:
    void SetUp() override { metrics.reset(); }
    ScreenMetrics metrics;
};

} // namespace

TEST_F(ScreenMetricsTest, StartsWithAOneByOneCanvas)
{
    EXPECT_EQ(metrics.canvasWidth(), 1);
    EXPECT_EQ(metrics.canvasHeight(), 1);
    EXPECT_FLOAT_EQ(metrics.devicePixelRatio(), 1.0f);
    EXPECT_FLOAT_EQ(metrics.canvasToScreenScaleX(), 1.0f);
    // A reset does not count as a change; the first setter after it does, even when there is no
    // window to derive anything from.
    EXPECT_FALSE(metrics.changed());

    // The first write with a 0 x 0 window (an unmapped view) keeps every value finite.
    metrics.setCanvasStyleLeft(10);
    EXPECT_TRUE(metrics.changed());
    EXPECT_FLOAT_EQ(metrics.canvasToScreenScaleX(), 1.0f);
    EXPECT_FLOAT_EQ(metrics.canvasToScreenScaleY(), 1.0f);
    // The left of 10 does not show: without a window the offset stays 0.
    EXPECT_FLOAT_EQ(metrics.canvasScreenOffsetX(), 0.0f);
}

TEST_F(ScreenMetricsTest, DerivesScalesAndOffsetsFromTheStyleBox)
{
    struct Case {
        int styleWidth, styleHeight, left, top;
        float scaleX, scaleY, offsetX, offsetY;
    };
    // The window of 320 x 568 at ratio 2 is 640 x 1136 screen pixels. A scale is style size times
    // ratio over canvas size: 320 * 2 / 640 = 1 and 160 * 2 / 640 = 0.5. An offset is the style
    // position times the ratio: 80 * 2 = 160 and 142 * 2 = 284.
    const Case cases[] = {
        {320, 568, 0, 0, 1.0f, 1.0f, 0, 0},
        {160, 284, 0, 0, 0.5f, 0.5f, 0, 0},
        {160, 284, 80, 142, 0.5f, 0.5f, 160, 284},
    };
    for (const auto& c : cases) {
        metrics.reset();
        metrics.setWindowSize(320, 568);
        metrics.setDevicePixelRatio(2.0f);
        metrics.setCanvasWidth(640);
        metrics.setCanvasHeight(1136);
        metrics.setCanvasStyleWidth(c.styleWidth);
        metrics.setCanvasStyleHeight(c.styleHeight);
        metrics.setCanvasStyleLeft(c.left);
        metrics.setCanvasStyleTop(c.top);
        EXPECT_EQ(metrics.screenPixelWidth(), 640);
        EXPECT_EQ(metrics.screenPixelHeight(), 1136);
        EXPECT_FLOAT_EQ(metrics.canvasToScreenScaleX(), c.scaleX) << c.styleWidth;
        EXPECT_FLOAT_EQ(metrics.canvasToScreenScaleY(), c.scaleY) << c.styleHeight;
        EXPECT_FLOAT_EQ(metrics.canvasScreenOffsetX(), c.offsetX) << c.left;
        EXPECT_FLOAT_EQ(metrics.canvasScreenOffsetY(), c.offsetY) << c.top;
    }
}

TEST_F(ScreenMetricsTest, StyleBoxFollowsCanvasAndTransform)
{
    metrics.setCanvasStyleWidth(-200);
    EXPECT_EQ(metrics.styleWidth(), 200);
    // The lowest int32_t has no positive counterpart: 2147483648 does not fit, so the size stops
    // at 2147483647.
    metrics.setCanvasStyleHeight(std::numeric_limits<int32_t>::min());
    EXPECT_EQ(metrics.styleHeight(), std::numeric_limits<int32_t>::max());

    metrics.reset();
    metrics.setCanvasWidth(640);
    EXPECT_EQ(metrics.styleWidth(), 640);
    // The first canvas width also became the style width, as none had been set. From then on the
    // style width stands by itself, and 960 leaves it at 640.
    metrics.setCanvasWidth(960);
    EXPECT_EQ(metrics.styleWidth(), 640);

    metrics.reset();
    metrics.setCanvasStyleTransform(0.5f, 0, 0, 0.5f, 0, 0);
    EXPECT_TRUE(metrics.hasTransform());
    // The canvas size comes after the transform and is still scaled by it: 800 * 0.5 = 400 and 600
    // * 0.5 = 300.
    metrics.setCanvasWidth(800);
    metrics.setCanvasHeight(600);
    EXPECT_EQ(metrics.styleWidth(), 400);
    EXPECT_EQ(metrics.styleHeight(), 300);

    // Non-finite transforms from a script never reach an integer conversion unguarded.
    metrics.setCanvasStyleTransform(NAN, 0, 0, INFINITY, 0, 0);
    // NaN becomes 0 and infinity the largest int. Casting either straight to an integer would be
    // undefined behaviour.
    EXPECT_EQ(metrics.styleWidth(), 0);
    EXPECT_EQ(metrics.styleHeight(), std::numeric_limits<int32_t>::max());
    // Setting the window derives the scales again, now from a style box of width 0 and the largest
    // possible height.
    metrics.setWindowSize(100, 100);
    EXPECT_TRUE(std::isfinite(metrics.canvasToScreenScaleX()));
    EXPECT_TRUE(std::isfinite(metrics.canvasScreenOffsetY()));
}

TEST_F(ScreenMetricsTest, ZeroSizesNeverDivide)
{
    struct Case {
        int window, canvas;
    };
    for (const Case c : {Case{0, 640}, Case{320, 0}, Case{0, 0}, Case{1, 640}}) {
        metrics.reset();
        metrics.setWindowSize(c.window, c.window);
        metrics.setCanvasWidth(c.canvas);
        metrics.setCanvasHeight(c.canvas);
        // A left other than 0 gives the offset something to scale, so a division by zero would
        // show there as well.
        metrics.setCanvasStyleLeft(5);
        for (float value : {metrics.canvasToScreenScaleX(), metrics.canvasToScreenScaleY(),
                            metrics.canvasScreenOffsetX(), metrics.canvasScreenOffsetY()})
            EXPECT_TRUE(std::isfinite(value)) << c.window << " " << c.canvas;
        // A zero window or canvas falls back to a scale of 1. The row {1, 640} has neither and
        // only needs to stay finite.
        if (c.canvas == 0 || c.window == 0) {
            EXPECT_FLOAT_EQ(metrics.canvasToScreenScaleX(), 1.0f);
        }
    }
}

TEST_F(ScreenMetricsTest, RotatingTransformRefitsTheRootViewOnceInTheNextDrain)
{
    ASSERT_TRUE(createWorkerPool());
    std::vector<std::pair<int, int>> fits;
    metrics.reset([&](int32_t w, int32_t h) { fits.emplace_back(w, h); });
    metrics.setWindowSize(320, 568);
    // Setting the window marked the metrics as changed; cleared, so that the check below sees only
    // what the transform does.
    metrics.clearChanged();

    // A quarter turn: both scale entries are 0 and the other two are 1 and -1. It is not kept as a
    // transform and leaves the metrics unchanged; its one effect is the queued refit.
    metrics.setCanvasStyleTransform(0, 1, -1, 0, 5, 5);
    EXPECT_FALSE(metrics.hasTransform());
    EXPECT_FALSE(metrics.changed());
    EXPECT_EQ(metrics.styleWidth(), 0);
    EXPECT_TRUE(fits.empty());
    runFrameTasks();
    // One call, with the window's size as it was set: width and height are not swapped for the
    // turn.
    EXPECT_EQ(fits, (std::vector<std::pair<int, int>>{{320, 568}}));
    destroyWorkerPool();
}

TEST(ScreenAdapter, KeepsFramesAwayFromTheCutout)
{
    ScreenInfo phone;
    phone.bounds = {0, 0, 375, 812};
    phone.insetTop = 44;
    phone.insetBottom = 34;
    const ScreenRect full = phone.bounds;
    const ScreenRect smaller{0, 0, 300, 500};

    ScreenAdapter::resetForTesting();
    // A frame smaller than the screen comes back as it is, but the call still stores the screen's
    // size.
    EXPECT_EQ(ScreenAdapter::getBoundWithFrame(smaller, false, phone), smaller);
    EXPECT_FLOAT_EQ(ScreenAdapter::screenWidth(), 375);
    EXPECT_FLOAT_EQ(ScreenAdapter::screenHeight(), 812);
    // Only the top inset is taken off a full-screen frame: it starts at 44 and is 812 - 44 = 768
    // high. The bottom inset of 34 stays inside it.
    EXPECT_EQ(ScreenAdapter::getBoundWithFrame(full, false, phone), (ScreenRect{0, 44, 375, 768}));
    EXPECT_FALSE(ScreenAdapter::cutout());
    // With true as the second argument the frame keeps the whole screen, and the cutout is
    // reported to the caller instead, with its height of 44.
    EXPECT_EQ(ScreenAdapter::getBoundWithFrame(full, true, phone), full);
    EXPECT_TRUE(ScreenAdapter::cutout());
    EXPECT_FLOAT_EQ(ScreenAdapter::cutoutHeight(), 44);

    // Landscape: the stored size stays the portrait one; no home indicator, no change.
    ScreenAdapter::resetForTesting();
    ScreenInfo landscape;
    landscape.bounds = {0, 0, 812, 375};
    landscape.orientation = ScreenOrientation::LandscapeRight;
    landscape.insetLeft = 44;
    landscape.insetBottom = 21;
    // In landscape the cutout is at the left: the frame starts at 44 and is 812 - 44 = 768 wide.
    // The bottom inset is not subtracted, but it decides whether the frame is moved at all, as the
    // zero below shows.
    EXPECT_EQ(ScreenAdapter::getBoundWithFrame(landscape.bounds, false, landscape), (ScreenRect{44, 0, 768, 375}));
    EXPECT_FLOAT_EQ(ScreenAdapter::screenWidth(), 375);
    landscape.insetBottom = 0;
    EXPECT_EQ(ScreenAdapter::getBoundWithFrame(landscape.bounds, false, landscape), landscape.bounds);

    // Rectangles that do not meet give the second one back, not an empty one.
    EXPECT_EQ(ScreenAdapter::intersectBound({0, 0, 10, 10}, {20, 20, 5, 5}), (ScreenRect{20, 20, 5, 5}));
    ScreenAdapter::resetForTesting();
}

TEST(ScreenAdapter, SystemInformationOrientationFollowsTheScreenAsItStands)
{
    struct Case {
        ScreenRect bounds;
        ScreenOrientation orientation;
        const char* expected; // orientation and the physical screen, kept in portrait order
    };
    // Both landscape orientations are reported as landscapeLeft. The sizes are put in portrait
    // order, so 812 x 375 reads 375 x 812.
    const Case cases[] = {
        {{0, 0, 375, 812}, ScreenOrientation::Portrait, "\"portrait\"|375.0|812.0"},
        {{0, 0, 812, 375}, ScreenOrientation::LandscapeRight, "\"landscapeLeft\"|375.0|812.0"},
        {{0, 0, 1280, 800}, ScreenOrientation::LandscapeLeft, "\"landscapeLeft\"|800.0|1280.0"},
        {{0, 0, 600, 600}, ScreenOrientation::Portrait, "\"portrait\"|600.0|600.0"},
    };
    auto field = [](const std::string& json, const std::string& key) {
        // Skips the key, its two quotes and the colon, hence the 3. The value runs to the next
        // comma or brace, so this suits plain numbers and strings; a string keeps its quotes, as
        // the expected texts do.
        const size_t start = json.find("\"" + key + "\":") + key.size() + 3;
        return json.substr(start, json.find_first_of(",}", start) - start);
    };
    for (const Case& c : cases) {
        ScreenAdapter::resetForTesting();
        ScreenInfo screen;
        screen.bounds = c.bounds;
        screen.orientation = c.orientation;
        // Called for its effect: it stores the screen that systemInfoJson then reports.
        ScreenAdapter::getBoundWithFrame(c.bounds, false, screen);
        const std::string info = systemInfoJson();
        EXPECT_EQ(field(info, "orientation") + "|" + field(info, "width") + "|" + field(info, "height"), c.expected)
            << c.bounds.width << "x" << c.bounds.height;
    }
    ScreenAdapter::resetForTesting();
}
