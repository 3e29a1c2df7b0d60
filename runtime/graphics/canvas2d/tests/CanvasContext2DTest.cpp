// The 2D context on real GL (Mesa, EGL surfaceless): offscreen canvases drawn and read back
// into pixels, putImageData's pixels as they are, the deferred moveTo, the matrix kept while
// no frame is open, text, sizes and the checks on pixel arrays from scripts.

#include "runtime/core/NativeObject.h"
#include "runtime/core/ScreenMetrics.h"
#include "runtime/graphics/canvas2d/CanvasContext2D.h"
#include "runtime/graphics/gl/GLContext.h"
#include "runtime/graphics/gl/GLContextBase.h"
#include "runtime/graphics/gl/GraphicsEnvironment.h"
#include "runtime/graphics/gl/tests/support/HeadlessGL.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace tolvan;

namespace {

constexpr int kSize = 64;
using Pixel = std::array<uint8_t, 4>;
constexpr Pixel kRed{255, 0, 0, 255};
constexpr Pixel kBlue{0, 0, 255, 255};
constexpr Pixel kClear{0, 0, 0, 0};

class CanvasContext2DTest : public tolvan::test::HeadlessGLTest {
protected:
    void SetUp() override
    {
        HeadlessGLTest::SetUp();
        screenMetrics().setWindowSize(kSize, kSize);
        screenMetrics().setDevicePixelRatio(1.0f);
        screen = std::make_unique<GLContext>();
        ASSERT_TRUE(screen->valid());
        screen->makeContextCurrent();
        screen->layoutFramebuffer(kSize, kSize);
        graphicsEnvironment().screen = screen.get();
        canvas = CanvasContext2D::create(false);
        canvas->setCanvasWidth(kSize);
        canvas->setCanvasHeight(kSize);
    }

    void TearDown() override
    {
        NativeObject::unref(canvas);
        releaseSharedOffscreenContext();
        graphicsEnvironment().screen = nullptr;
        screen.reset();
        HeadlessGLTest::TearDown();
    }

    // A screen canvas of the test's size, beside the offscreen one.
    static CanvasContext2D* createScreenCanvas()
    {
        screenMetrics().setCanvasWidth(kSize);
        screenMetrics().setCanvasHeight(kSize);
        CanvasContext2D* onScreen = CanvasContext2D::create(true);
        onScreen->setCanvasWidth(kSize);
        onScreen->setCanvasHeight(kSize);
        return onScreen;
    }
    // Both its references: the creator's and the one a screen canvas keeps for the process.
    static void releaseScreenCanvas(CanvasContext2D* onScreen)
    {
        NativeObject::unref(onScreen);
        NativeObject::unref(onScreen);
    }

    // Reads the whole canvas; pixel (x, y) with y = 0 at the top.
    void read()
    {
        pixels.assign(size_t(kSize) * kSize * 4, 0xAB);
        ASSERT_TRUE(canvas->getImageData(0, 0, kSize, kSize, pixels.data(), pixels.size()));
    }
    Pixel at(int x, int y) const
    {
        const size_t i = (size_t(y) * kSize + size_t(x)) * 4;
        return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
    }

    std::unique_ptr<GLContext> screen;
    CanvasContext2D* canvas = nullptr;
    std::vector<uint8_t> pixels;
};

TEST_F(CanvasContext2DTest, OffscreenCanvasKeepsItsPixelsAcrossDrawsAndReads)
{
    canvas->setFillStyle(0xff0000ff);
    canvas->fillRect(0, 0, 32, 16);
    read();
    EXPECT_EQ(at(5, 5), kRed);
    EXPECT_EQ(at(5, 40), kClear);
    EXPECT_EQ(at(40, 5), kClear);

    // Reading again without drawing gives the same pixels.
    read();
    EXPECT_EQ(at(5, 5), kRed);

    // Later drawing goes over what is there, and the fill colour set before the read holds.
    canvas->fillRect(40, 0, 8, 8);
    canvas->setFillStyle(0x0000ffff);
    canvas->fillRect(0, 40, 16, 16);
    read();
    EXPECT_EQ(at(5, 5), kRed);
    EXPECT_EQ(at(44, 4), kRed);
    EXPECT_EQ(at(5, 45), kBlue);

    // A translucent fill reads back with straight alpha, as scripts expect.
    canvas->clearRect(0, 0, kSize, kSize);
    canvas->setFillStyle(0xff000080);
    canvas->fillRect(0, 0, 8, 8);
    read();
    EXPECT_EQ(at(5, 40), kClear);
    EXPECT_NEAR(at(4, 4)[0], 255, 2);
    EXPECT_NEAR(at(4, 4)[3], 128, 2);

    // A new size starts transparent.
    canvas->setCanvasWidth(kSize / 2);
    canvas->setCanvasWidth(kSize);
    read();
    EXPECT_EQ(at(4, 4), kClear);
}

TEST_F(CanvasContext2DTest, AnotherCanvasDrawsAsAnImage)
{
    CanvasContext2D* sprite = CanvasContext2D::create(false);
    sprite->setCanvasWidth(8);
    sprite->setCanvasHeight(8);
    sprite->setFillStyle(0x0000ffff);
    sprite->fillRect(0, 0, 8, 4); // blue top half, transparent bottom half

    canvas->drawCanvas(sprite, 10, 10);
    canvas->drawCanvas(sprite, 0, 0, 8, 8, 30, 30, 16, 16);
    canvas->drawCanvas(canvas, 0, 0); // onto itself: nothing
    read();
    EXPECT_EQ(at(12, 11), kBlue);
    EXPECT_EQ(at(12, 16), kClear);
    EXPECT_EQ(at(36, 33), kBlue);
    EXPECT_EQ(at(36, 44), kClear);

    // Unchanged since, the sprite draws as it was; drawn on again, it draws as it is now.
    canvas->drawCanvas(sprite, 50, 10);
    read();
    EXPECT_EQ(at(52, 11), kBlue);
    EXPECT_EQ(at(52, 16), kClear);
    sprite->fillRect(0, 4, 8, 4);
    canvas->drawCanvas(sprite, 50, 30);
    NativeObject::unref(sprite); // the recorded draws keep it alive
    read();
    EXPECT_EQ(at(52, 31), kBlue);
    EXPECT_EQ(at(52, 36), kBlue);
}

TEST_F(CanvasContext2DTest, SpritesOffWholePixelsOrScaledStayFiltered)
{
    // A red and a blue texel. Drawn one to one on whole pixels it is sampled nearest; off
    // whole pixels or scaled it is filtered, also in frames after a nearest draw.
    CanvasContext2D* sprite = CanvasContext2D::create(false);
    sprite->setCanvasWidth(2);
    sprite->setCanvasHeight(1);
    sprite->setFillStyle(0xff0000ff);
    sprite->fillRect(0, 0, 1, 1);
    sprite->setFillStyle(0x0000ffff);
    sprite->fillRect(1, 0, 1, 1);

    canvas->drawCanvas(sprite, 0, 0);
    read();
    EXPECT_EQ(at(0, 0), kRed);
    EXPECT_EQ(at(1, 0), kBlue);

    auto mixed = [](const Pixel& pixel) { return pixel[0] > 40 && pixel[2] > 40 && pixel[3] == 255; };
    canvas->drawCanvas(sprite, 10.5f, 0);
    canvas->drawCanvas(sprite, 0, 0, 2, 1, 20, 2, 8, 1);
    read();
    EXPECT_TRUE(mixed(at(11, 0)));
    EXPECT_TRUE(mixed(at(23, 2)));
    EXPECT_TRUE(mixed(at(24, 2)));
    NativeObject::unref(sprite);
}

// Drawn from, drawn on and drawn from again within one frame, a canvas shows the pixels of
// each moment; two canvases drawing each other do not loop.
TEST_F(CanvasContext2DTest, EachDrawFromACanvasShowsItsPixelsOfThatMoment)
{
    CanvasContext2D* sprite = CanvasContext2D::create(false);
    sprite->setCanvasWidth(8);
    sprite->setCanvasHeight(8);
    sprite->setFillStyle(0x0000ffff);
    sprite->fillRect(0, 0, 8, 8);
    canvas->drawCanvas(sprite, 0, 0);
    sprite->setFillStyle(0xff0000ff);
    sprite->fillRect(0, 0, 8, 8);
    canvas->drawCanvas(sprite, 20, 0);
    sprite->clearRect(0, 0, 8, 8);
    canvas->drawCanvas(sprite, 40, 0);
    read();
    EXPECT_EQ(at(4, 4), kBlue);
    EXPECT_EQ(at(24, 4), kRed);
    EXPECT_EQ(at(44, 4), kClear);

    sprite->drawCanvas(canvas, 0, 0);
    canvas->drawCanvas(sprite, 0, 20);
    sprite->fillRect(0, 0, 8, 8);
    canvas->drawCanvas(sprite, 20, 20);
    NativeObject::unref(sprite);
    read();
    EXPECT_EQ(at(4, 24), kBlue);
    EXPECT_EQ(at(24, 24), kRed);
}

TEST_F(CanvasContext2DTest, OnlyTheLastMoveToBeforeASegmentCounts)
{
    canvas->setStrokeStyle(0xff0000ff);
    canvas->setLineWidth(4);
    canvas->beginPath();
    canvas->moveTo(2, 10);
    canvas->moveTo(30, 10);
    canvas->lineTo(60, 10);
    canvas->stroke();
    read();
    EXPECT_EQ(at(10, 10), kClear); // the first moveTo drew nothing
    EXPECT_EQ(at(45, 10), kRed);
}

TEST_F(CanvasContext2DTest, MatrixSetWhileNoFrameIsOpenAppliesToTheNextDrawing)
{
    canvas->translate(32, 32);
    canvas->save();
    canvas->scale(2, 2);
    canvas->restore();
    canvas->restore(); // an empty stack keeps the matrix
    EXPECT_EQ(canvas->currentTransform(), (VectorTransform{1, 0, 0, 1, 32, 32}));
    canvas->setFillStyle(0xff0000ff);
    canvas->fillRect(0, 0, 8, 8);
    // Forwarded at once inside the frame.
    canvas->translate(-32, -32);
    canvas->setFillStyle(0x0000ffff);
    canvas->fillRect(0, 0, 8, 8);
    read();
    EXPECT_EQ(at(36, 36), kRed);
    EXPECT_EQ(at(4, 4), kBlue);
}

TEST_F(CanvasContext2DTest, TextIsDrawnAndMeasuredWithTheCanvasFont)
{
    canvas->setFontPath("Liberation Sans");
    canvas->setFontInfo(20, false, false);
    EXPECT_NEAR(canvas->measureTextWidth("0123"), 4 * 1139 / 2048.0f * 20, 0.05f);
    EXPECT_EQ(canvas->cutTextWithWidth("0123", 1000), -1);

    canvas->setTextBaseline("Top");
    EXPECT_EQ(canvas->textBaseline(), 3); // exact names only: middle
    canvas->setTextBaseline("top");
    EXPECT_EQ(canvas->textBaseline(), 1);
    canvas->setTextAlign("start");
    EXPECT_EQ(canvas->textAlign(), 0);

    canvas->setFillStyle(0xff0000ff);
    canvas->fillText("0123", 0, 0);
    read();
    int inked = 0;
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 50; ++x) {
            const Pixel p = at(x, y);
            inked += p[3] > 0;
            EXPECT_EQ(p[1], 0);
        }
    }
    EXPECT_GT(inked, 40);
    EXPECT_EQ(at(60, 50), kClear);
}

TEST_F(CanvasContext2DTest, SizesAreClampedAndPixelArraysChecked)
{
    canvas->setCanvasWidth(0);
    EXPECT_EQ(canvas->width(), 1u);
    canvas->setCanvasWidth(-5);
    EXPECT_EQ(canvas->width(), 1u);
    const int32_t limit = CanvasContext2D::getMaxTextureSize();
    testing::internal::CaptureStderr();
    canvas->setCanvasWidth(limit * 2);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(canvas->width(), uint32_t(limit));
    EXPECT_NE(log.find("The size of textrue(" + std::to_string(limit * 2) + "," + std::to_string(kSize)
                       + ") exceeds the limitted size(" + std::to_string(limit) + ") of this device."),
              std::string::npos)
        << log;
    canvas->setCanvasWidth(kSize);

    // An array shorter than width x height x 4 is refused before any copy.
    std::vector<uint8_t> shortArray(size_t(kSize) * kSize * 4 - 1, 0xAB);
    EXPECT_FALSE(canvas->getImageData(0, 0, kSize, kSize, shortArray.data(), shortArray.size()));
    EXPECT_EQ(shortArray[0], 0xAB);
    EXPECT_FALSE(canvas->getImageData(0, 0, -1, kSize, shortArray.data(), shortArray.size()));
    EXPECT_FALSE(canvas->putImageData(shortArray.data(), shortArray.size(), kSize, kSize, 0, 0, 0, 0, kSize, kSize));

    // putImageData with the whole image as its dirty rectangle draws it at (dx, dy).
    std::vector<uint8_t> image(8 * 8 * 4);
    for (size_t i = 0; i < image.size(); i += 4)
        image[i] = image[i + 3] = 255;
    EXPECT_TRUE(canvas->putImageData(image.data(), image.size(), 8, 8, 20, 30, 0, 0, 8, 8));
    read();
    EXPECT_EQ(at(24, 34), kRed);
    EXPECT_EQ(at(10, 34), kClear);
}

// putImageData writes the pixels as they are, over an opaque red canvas: transparent and
// translucent pixels replace what is there, and the global alpha, the matrix and the clip in
// force do not apply; only the dirty rectangle is written, and only what lies on the canvas.
// On an offscreen canvas and on the screen, read back with getImageData.
TEST_F(CanvasContext2DTest, PutImageDataReplacesThePixelsAsTheyAre)
{
    struct Probe {
        int x, y;
        Pixel expected;
    };
    struct Case {
        const char* label;
        Pixel colour;
        std::function<void(CanvasContext2D*)> state;
        int dx, dy, dirtyX, dirtyY, dirtyWidth, dirtyHeight;
        std::vector<Probe> probes;
    };
    constexpr Pixel kGreen{0, 255, 0, 255};
    const auto none = [](CanvasContext2D*) {};
    const Case cases[] = {
        {"transparent over opaque", kClear, none, 4, 4, 0, 0, 8, 8, {{4, 4, kClear}, {11, 11, kClear}, {12, 12, kRed}}},
        {"translucent", {0, 0, 255, 128}, none, 4, 4, 0, 0, 8, 8, {{6, 6, {0, 0, 255, 128}}, {3, 3, kRed}}},
        {"global alpha", kGreen, [](CanvasContext2D* c) { c->setGlobalAlpha(0.25f); }, 4, 4, 0, 0, 8, 8,
         {{5, 5, kGreen}}},
        {"matrix", kGreen, [](CanvasContext2D* c) { c->translate(20, 0); c->scale(2, 2); }, 4, 4, 0, 0, 8, 8,
         {{4, 4, kGreen}, {11, 11, kGreen}, {12, 12, kRed}, {30, 10, kRed}}},
        {"clip", kGreen,
         [](CanvasContext2D* c) { c->beginPath(); c->rect(40, 40, 10, 10); c->clip(); }, 4, 4, 0, 0, 8, 8,
         {{5, 5, kGreen}, {45, 45, kRed}}},
        {"dirty rectangle", kGreen, none, 4, 4, 2, 2, 4, 4,
         {{4, 4, kRed}, {6, 6, kGreen}, {9, 9, kGreen}, {10, 10, kRed}}},
        {"dirty rectangle of negative size", kGreen, none, 4, 4, 6, 6, -4, -4,
         {{5, 5, kRed}, {6, 6, kGreen}, {9, 9, kGreen}, {10, 10, kRed}}},
        {"past the canvas edges", kGreen, none, -4, kSize - 4, 0, 0, 8, 8,
         {{0, kSize - 4, kGreen}, {3, kSize - 1, kGreen}, {4, kSize - 4, kRed}, {0, kSize - 5, kRed}}},
        {"numbers at the ends of their range", kGreen, none, INT32_MAX, INT32_MIN, INT32_MIN, 0, INT32_MAX, 8,
         {{4, 4, kRed}}},
        {"a dirty rectangle beyond the image", kGreen, none, 0, 0, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX,
         {{0, 0, kRed}}},
    };

    CanvasContext2D* onScreen = createScreenCanvas();
    for (CanvasContext2D* target : {canvas, onScreen}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(target == canvas ? "offscreen, " : "screen, ") + c.label);
            target->setFillStyle(0xff0000ff);
            target->fillRect(0, 0, kSize, kSize);
            target->save();
            c.state(target);
            std::vector<uint8_t> image(8 * 8 * 4);
            for (size_t i = 0; i < image.size(); i += 4)
                std::copy(c.colour.begin(), c.colour.end(), image.begin() + std::ptrdiff_t(i));
            EXPECT_TRUE(target->putImageData(image.data(), image.size(), 8, 8, c.dx, c.dy, c.dirtyX, c.dirtyY,
                                             c.dirtyWidth, c.dirtyHeight));
            target->restore();
            target->setGlobalAlpha(1);
            pixels.assign(size_t(kSize) * kSize * 4, 0xAB);
            ASSERT_TRUE(target->getImageData(0, 0, kSize, kSize, pixels.data(), pixels.size()));
            for (const Probe& probe : c.probes) {
                const Pixel got = at(probe.x, probe.y);
                for (size_t k = 0; k < 4; ++k)
                    EXPECT_NEAR(got[k], probe.expected[k], 1)
                        << "pixel (" << probe.x << ", " << probe.y << ") channel " << k;
            }
        }
    }
    releaseScreenCanvas(onScreen);
}

// A frame large enough to be drawn in parts while it is recorded: rectangles in turning colours,
// each partly over those before, sprites among them and a clip in force over a stretch of them,
// on an offscreen canvas and on the screen. Read back against the same rectangles painted here,
// a part drawn out of order, twice or not at all shows as a wrong colour.
TEST_F(CanvasContext2DTest, AFrameDrawnInPartsKeepsItsOrderAndClip)
{
    CanvasContext2D* sprite = CanvasContext2D::create(false);
    sprite->setCanvasWidth(8);
    sprite->setCanvasHeight(8);
    sprite->setFillStyle(0x00ff00ff);
    sprite->fillRect(0, 0, 8, 8);
    constexpr Pixel kGreen{0, 255, 0, 255};
    constexpr std::array<std::pair<uint32_t, Pixel>, 3> kColours{
        {{0xff0000ff, kRed}, {0x0000ffff, kBlue}, {0xffff00ff, Pixel{255, 255, 0, 255}}}};
    constexpr int kClipLeft = 16, kClipTop = 20, kClipSize = 28;

    CanvasContext2D* onScreen = createScreenCanvas();
    for (CanvasContext2D* target : {canvas, onScreen}) {
        SCOPED_TRACE(target == canvas ? "offscreen" : "screen");
        std::vector<Pixel> expected(size_t(kSize) * kSize, kClear);
        bool clipped = false;
        auto paint = [&](int x, int y, int w, int h, const Pixel& colour) {
            for (int py = std::max(y, 0); py < std::min(y + h, kSize); ++py) {
                for (int px = std::max(x, 0); px < std::min(x + w, kSize); ++px) {
                    const bool inside = px >= kClipLeft && px < kClipLeft + kClipSize && py >= kClipTop &&
                                        py < kClipTop + kClipSize;
                    if (!clipped || inside)
                        expected[size_t(py) * kSize + size_t(px)] = colour;
                }
            }
        };
        auto drawRun = [&](int first, int count) {
            for (int i = first; i < first + count; ++i) {
                const int x = (i * 13) % 61, y = (i * 7) % 59;
                if (i % 9 == 0) {
                    target->drawCanvas(sprite, float(x), float(y));
                    paint(x, y, 8, 8, kGreen);
                    continue;
                }
                const auto& [packed, colour] = kColours[size_t(i % 3)];
                target->setFillStyle(packed);
                target->fillRect(float(x), float(y), float(3 + i % 5), float(2 + i % 4));
                paint(x, y, 3 + i % 5, 2 + i % 4, colour);
            }
        };
        const int32_t partsBefore = target->partsFlushed();
        drawRun(0, 6000);
        target->save();
        target->beginPath();
        target->rect(float(kClipLeft), float(kClipTop), float(kClipSize), float(kClipSize));
        target->clip();
        clipped = true;
        drawRun(6000, 3000);
        target->restore();
        clipped = false;
        drawRun(9000, 3000);
        // The run is long enough for parts before the clip and after it.
        EXPECT_GE(target->partsFlushed() - partsBefore, 2);

        pixels.assign(size_t(kSize) * kSize * 4, 0xAB);
        EXPECT_TRUE(target->getImageData(0, 0, kSize, kSize, pixels.data(), pixels.size()));
        int wrong = 0;
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                if (at(x, y) != expected[size_t(y) * kSize + size_t(x)] && ++wrong <= 5)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ")";
            }
        }
        EXPECT_EQ(wrong, 0);
    }
    releaseScreenCanvas(onScreen);
    NativeObject::unref(sprite);
}

} // namespace
