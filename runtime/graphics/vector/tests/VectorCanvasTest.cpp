// The vector canvas on real GL (Mesa, EGL surfaceless), read back into pixels: merged fills,
// strokes, clips and nested clips, thin lines, gradients, image quads, gradient records and
// text quads placed by align, baseline and the canvas scale.

#include "runtime/core/ScreenMetrics.h"
#include "runtime/graphics/gl/GLCalls.h"
#include "runtime/graphics/gl/GLContext.h"
#include "runtime/graphics/gl/tests/support/HeadlessGL.h"
#include "runtime/graphics/vector/GLVectorBackend.h"
#include "runtime/graphics/text/FontCache.h"
#include "runtime/graphics/text/FontFace.h"
#include "runtime/graphics/vector/ImageQuad.h"
#include "runtime/graphics/vector/TextCommand.h"
#include "runtime/graphics/vector/VectorCanvas.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace tolvan;
using tolvan::test::readPixel;
using tolvan::test::Rgba;

namespace {

constexpr int kSize = 100;
constexpr uint32_t kRed = 0xff0000ff;
constexpr uint32_t kGreen = 0x00ff00ff;
constexpr uint32_t kBlue = 0x0000ffff;
constexpr Rgba kRedPixel{255, 0, 0, 255};
constexpr Rgba kGreenPixel{0, 255, 0, 255};
constexpr Rgba kBluePixel{0, 0, 255, 255};
constexpr Rgba kClearPixel{0, 0, 0, 0};

// Little-endian words of a gradient record.
struct GradientRecord {
    std::vector<uint8_t> bytes;
    GradientRecord& number(float value)
    {
        uint32_t word = 0;
        std::memcpy(&word, &value, 4);
        return word32(word);
    }
    GradientRecord& word32(uint32_t word)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(word >> (8 * i)));
        return *this;
    }
    GradientRecord& stop(float offset, uint32_t color) { return number(offset).word32(color); }
};

class VectorCanvasTest : public tolvan::test::HeadlessGLTest {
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
        gl::viewport(0, 0, kSize, kSize);
        canvas = VectorCanvas::create(true, screen->getDefaultFramebuffer(), screen->getStencilRenderbuffer());
        ASSERT_NE(canvas, nullptr);
        gl::bindFramebuffer(GL_FRAMEBUFFER, screen->getDefaultFramebuffer());
        gl::clearColor(0, 0, 0, 0);
        gl::clear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        canvas->beginFrame(kSize, kSize);
    }

    void TearDown() override
    {
        canvas.reset();
        screen.reset();
        HeadlessGLTest::TearDown();
    }

    void flush()
    {
        canvas->endFrame(false);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }

    const GLVectorBackend& backend() { return static_cast<GLVectorBackend&>(canvas->context().backend()); }

    // The pixel at canvas (x, y): the screen keeps y = 0 in its top row.
    static Rgba at(int x, int y) { return readPixel(x, kSize - 1 - y); }

    std::unique_ptr<GLContext> screen;
    std::unique_ptr<VectorCanvas> canvas;
};

// Channels within `tolerance` of the expected ones.
::testing::AssertionResult near(const Rgba& found, const Rgba& expected, int tolerance = 3)
{
    for (size_t i = 0; i < 4; ++i) {
        if (std::abs(int(found[i]) - int(expected[i])) > tolerance)
            return ::testing::AssertionFailure() << "pixel (" << int(found[0]) << ", " << int(found[1]) << ", "
                                                 << int(found[2]) << ", " << int(found[3]) << ") expected ("
                                                 << int(expected[0]) << ", " << int(expected[1]) << ", "
                                                 << int(expected[2]) << ", " << int(expected[3]) << ")";
    }
    return ::testing::AssertionSuccess();
}

} // namespace

TEST_F(VectorCanvasTest, AdjacentOpaqueFillsMergeIntoOneCall)
{
    canvas->setFillColor(kRed);
    canvas->fillRect(10, 10, 20, 20);
    canvas->fillRect(30, 10, 20, 20);
    canvas->fillRect(10.5f, 60, 30, 20);
    EXPECT_EQ(backend().recordedCalls(), 1);
    resetDrawCallCounts();
    flush();
    // Fans and fringes go in one pass.
    EXPECT_EQ(drawCallCount(), 1);
    EXPECT_EQ(at(20, 20), kRedPixel);
    EXPECT_EQ(at(30, 20), kRedPixel); // the seam
    EXPECT_EQ(at(45, 20), kRedPixel);
    EXPECT_EQ(at(5, 5), kClearPixel);
    EXPECT_EQ(at(55, 20), kClearPixel);
    // A box edge halfway through a pixel covers half of it.
    EXPECT_TRUE(near(at(10, 70), {128, 0, 0, 128}, 4));
}

TEST_F(VectorCanvasTest, OverlappingTranslucentFillsBlendTwice)
{
    // Convex fills share a call and still paint one after the other, whatever their colours.
    canvas->setFillColor(0xff000080);
    canvas->fillRect(10, 10, 40, 40);
    canvas->fillRect(30, 10, 40, 40);
    canvas->fillRect(10, 70, 10, 10);
    canvas->setFillColor(0x0000ffff);
    canvas->fillRect(30, 70, 10, 10);
    canvas->fillRect(15, 72, 20, 4); // over both small boxes, at a half-pixel edge
    canvas->setFillColor(0xff000080);
    canvas->fillRect(0, 90, 100, 10);
    EXPECT_EQ(backend().recordedCalls(), 1);
    flush();
    EXPECT_TRUE(near(at(20, 20), {128, 0, 0, 128}));
    EXPECT_TRUE(near(at(40, 20), {192, 0, 0, 192}));
    EXPECT_TRUE(near(at(12, 75), {128, 0, 0, 128}));
    EXPECT_EQ(at(35, 78), kBluePixel);
    // The later blue box covers the red one's edge: no red fringe shows through it.
    EXPECT_EQ(at(19, 73), kBluePixel);
    EXPECT_EQ(at(20, 74), kBluePixel);
    EXPECT_TRUE(near(at(50, 95), {128, 0, 0, 128}));
}

TEST_F(VectorCanvasTest, TranslucentFillsJoiningAnOpaqueCallStillBlend)
{
    // Opaque boxes on pixel edges draw without blending; a translucent box or an anti-aliased
    // edge merged into their call after them must blend with what lies under it.
    canvas->setFillColor(kBlue);
    canvas->fillRect(0, 0, 100, 50);
    canvas->setFillColor(0xff000080);
    canvas->fillRect(10, 10, 20, 20);
    canvas->setFillColor(kGreen);
    canvas->fillRect(60.5f, 10, 20, 20);
    EXPECT_EQ(backend().recordedCalls(), 1);
    flush();
    EXPECT_TRUE(near(at(20, 20), {128, 0, 127, 255}));
    EXPECT_EQ(at(70, 20), kGreenPixel);
    EXPECT_TRUE(near(at(60, 20), {0, 128, 127, 255}, 4));
    EXPECT_EQ(at(5, 5), kBluePixel);
}

TEST_F(VectorCanvasTest, WideStrokeCoversItsBand)
{
    canvas->setStrokeColor(kBlue);
    canvas->setLineWidth(5);
    canvas->moveTo(10, 50);
    canvas->lineTo(90, 50);
    canvas->stroke();
    // Another width is another call, whatever the paint.
    canvas->setLineWidth(1);
    canvas->beginPath();
    canvas->moveTo(10, 90);
    canvas->lineTo(90, 90);
    canvas->stroke();
    EXPECT_EQ(backend().recordedCalls(), 2);
    flush();
    // 47.5 to 52.5: rows 48 to 51 whole, rows 47 and 52 half.
    for (int y = 48; y <= 51; ++y)
        EXPECT_EQ(at(50, y), kBluePixel) << y;
    EXPECT_TRUE(near(at(50, 47), {0, 0, 128, 128}, 4));
    EXPECT_TRUE(near(at(50, 52), {0, 0, 128, 128}, 4));
    EXPECT_EQ(at(50, 45), kClearPixel);
    EXPECT_EQ(at(50, 54), kClearPixel);
    EXPECT_EQ(at(5, 50), kClearPixel);
}

TEST_F(VectorCanvasTest, TranslucentStrokesPaintTheirOwnCrossingsOnceAndEachOthersTwice)
{
    canvas->setStrokeColor(0x0000ff80);
    canvas->setLineWidth(6);
    // One stroke crossing itself at (50, 30).
    canvas->moveTo(20, 10);
    canvas->lineTo(80, 50);
    canvas->lineTo(80, 10);
    canvas->lineTo(20, 50);
    canvas->stroke();
    // Two strokes crossing at (50, 80).
    canvas->beginPath();
    canvas->moveTo(20, 80);
    canvas->lineTo(80, 80);
    canvas->stroke();
    canvas->beginPath();
    canvas->moveTo(50, 60);
    canvas->lineTo(50, 95);
    canvas->stroke();
    flush();
    EXPECT_TRUE(near(at(50, 30), at(35, 20)));
    EXPECT_TRUE(near(at(35, 20), {0, 0, 128, 128}));
    EXPECT_TRUE(near(at(50, 80), {0, 0, 192, 192}));
}

TEST_F(VectorCanvasTest, LineWidthsBelowAndBetweenPixelsKeepTheirFraction)
{
    struct Case {
        float width;
        float y;
        int row;
        int alpha;
    };
    // A 0.5 line half covers its row; 1.5 spreads a quarter onto each side, where 1 spreads none.
    const Case cases[] = {{0.5f, 20.5f, 20, 128}, {1.5f, 40.5f, 41, 64}, {1.0f, 60.5f, 61, 0}};
    canvas->setStrokeColor(0x000000ff);
    for (const Case& c : cases) {
        canvas->beginPath();
        canvas->setLineWidth(c.width);
        EXPECT_FLOAT_EQ(canvas->lineWidth(), c.width);
        canvas->moveTo(10, c.y);
        canvas->lineTo(90, c.y);
        canvas->stroke();
    }
    flush();
    for (const Case& c : cases)
        EXPECT_NEAR(int(at(50, c.row)[3]), c.alpha, 6) << c.width;
    EXPECT_EQ(at(50, 40)[3], 255);
}

TEST_F(VectorCanvasTest, ClipKeepsDrawingInsideUntilRestored)
{
    // A clip popped before anything was drawn under it leaves no trace.
    canvas->save();
    canvas->rect(0, 0, 5, 5);
    canvas->clip();
    canvas->restore();
    canvas->beginPath();
    canvas->save();
    canvas->rect(20, 20, 40, 40);
    canvas->clip();
    canvas->setFillColor(kGreen);
    canvas->fillRect(0, 0, kSize, kSize);
    canvas->restore();
    canvas->setFillColor(kBlue);
    canvas->fillRect(70, 70, 10, 10);
    flush();
    EXPECT_EQ(at(30, 30), kGreenPixel);
    EXPECT_EQ(at(59, 59), kGreenPixel);
    EXPECT_EQ(at(10, 10), kClearPixel);
    EXPECT_EQ(at(65, 30), kClearPixel);
    EXPECT_EQ(at(75, 75), kBluePixel);
}

TEST_F(VectorCanvasTest, NestedClipsIntersect)
{
    canvas->save();
    canvas->rect(10, 10, 50, 50);
    canvas->clip();
    canvas->save();
    canvas->beginPath();
    canvas->rect(30, 30, 50, 50);
    canvas->clip();
    canvas->setFillColor(kRed);
    canvas->fillRect(0, 0, kSize, kSize);
    canvas->restore();
    // Back under the outer clip alone.
    canvas->setFillColor(kGreen);
    canvas->fillRect(0, 0, 20, 20);
    canvas->restore();
    flush();
    EXPECT_EQ(at(45, 45), kRedPixel);
    EXPECT_EQ(at(20, 40), kClearPixel); // outer clip only
    EXPECT_EQ(at(70, 70), kClearPixel); // inner clip only
    EXPECT_EQ(at(15, 15), kGreenPixel);
    EXPECT_EQ(at(5, 5), kClearPixel);
}

TEST_F(VectorCanvasTest, TwoGradientsInOneFrameBothDraw)
{
    const GradientRecord redRecord = GradientRecord().number(0).number(0).number(100).number(0).stop(0, kRed).stop(1, kRed);
    const GradientRecord blueRecord =
        GradientRecord().number(0).number(0).number(100).number(0).stop(0, kBlue).stop(1, kBlue);
    ASSERT_TRUE(canvas->setFillGradient(false, redRecord.bytes.size(), redRecord.bytes.data()));
    canvas->fillRect(0, 0, 40, 40);
    ASSERT_TRUE(canvas->setFillGradient(false, blueRecord.bytes.size(), blueRecord.bytes.data()));
    canvas->fillRect(50, 0, 40, 40);
    flush();
    EXPECT_EQ(at(20, 20), kRedPixel);
    EXPECT_EQ(at(70, 20), kBluePixel);
}

TEST_F(VectorCanvasTest, LinearGradientRunsAlongItsLine)
{
    // Vertical, red at the top and blue at the bottom.
    const GradientRecord record = GradientRecord().number(0).number(0).number(0).number(100).stop(0, kRed).stop(1, kBlue);
    ASSERT_TRUE(canvas->setFillGradient(false, record.bytes.size(), record.bytes.data()));
    canvas->fillRect(0, 0, kSize, kSize);
    flush();
    EXPECT_TRUE(near(at(50, 0), {255, 0, 0, 255}, 4));
    EXPECT_TRUE(near(at(50, 50), {127, 0, 127, 255}, 4));
    EXPECT_TRUE(near(at(50, 99), {0, 0, 255, 255}, 4));
}

TEST_F(VectorCanvasTest, RadialGradientRunsFromTheStartCircleToTheEndCircle)
{
    // From radius 20 to radius 40 around (50, 50): red up to the start circle, blue from the end.
    const GradientRecord record = GradientRecord()
                                      .number(50).number(50).number(20)
                                      .number(50).number(50).number(40)
                                      .stop(0, kRed).stop(1, kBlue);
    ASSERT_TRUE(canvas->setFillGradient(true, record.bytes.size(), record.bytes.data()));
    canvas->fillRect(0, 0, kSize, kSize);
    flush();
    EXPECT_TRUE(near(at(50, 50), kRedPixel, 4));
    EXPECT_TRUE(near(at(60, 50), kRedPixel, 4));
    EXPECT_TRUE(near(at(80, 50), {127, 0, 127, 255}, 8)); // radius 30.5: halfway
    EXPECT_TRUE(near(at(95, 50), kBluePixel, 4));
}

TEST_F(VectorCanvasTest, RadialGradientBetweenSeparateCirclesPaintsOnlyItsCone)
{
    // Two small circles side by side: the cone between them is painted, the far side is not.
    const GradientRecord record = GradientRecord()
                                      .number(30).number(50).number(5)
                                      .number(70).number(50).number(10)
                                      .stop(0, kRed).stop(1, kRed);
    ASSERT_TRUE(canvas->setFillGradient(true, record.bytes.size(), record.bytes.data()));
    canvas->fillRect(0, 0, kSize, kSize);
    flush();
    EXPECT_EQ(at(50, 50), kRedPixel);
    EXPECT_EQ(at(50, 5), kClearPixel);
}

TEST_F(VectorCanvasTest, GradientRecordsAreCheckedAgainstTheirLength)
{
    // 32 bytes of a linear record hold two stops; a partial stop at the end is not read.
    GradientRecord record = GradientRecord().number(0).number(0).number(100).number(0).stop(0, kGreen).stop(1, kGreen);
    record.bytes.resize(record.bytes.size() + 6, 0xff);
    EXPECT_TRUE(canvas->setFillGradient(false, record.bytes.size(), record.bytes.data()));
    EXPECT_EQ(canvas->lastColor(), (std::array<uint8_t, 4>{0, 255, 0, 255}));

    // Shorter than its header: refused, the fill stays as it was.
    canvas->setFillColor(kRed);
    const GradientRecord shortRadial = GradientRecord().number(0).number(0).number(1).number(2).number(3);
    EXPECT_FALSE(canvas->setFillGradient(true, shortRadial.bytes.size(), shortRadial.bytes.data()));
    EXPECT_FALSE(canvas->setFillGradient(false, 12, shortRadial.bytes.data()));
    EXPECT_FALSE(canvas->setFillGradient(false, 64, nullptr));
    canvas->fillRect(0, 0, 10, 10);
    flush();
    EXPECT_EQ(at(5, 5), kRedPixel);
}

TEST_F(VectorCanvasTest, ColoursAndCapsConvertFromCanvasValues)
{
    const VectorColor color = VectorCanvas::unpackColor(0x00ff0080);
    EXPECT_FLOAT_EQ(color.r, 0);
    EXPECT_FLOAT_EQ(color.g, 1);
    EXPECT_FLOAT_EQ(color.b, 0);
    EXPECT_FLOAT_EQ(color.a, 128.0f / 255.0f);
    for (int32_t cap : {0, 1, 2, 3, -1}) {
        canvas->setLineCap(cap);
        EXPECT_EQ(canvas->context().state().lineCap, cap == 1 || cap == 2 ? cap : 0) << cap;
    }
    canvas->rotate(1.0f);
    canvas->setTransform(2, 0, 0, 2, 5, 5);
    const VectorTransform expected{2, 0, 0, 2, 5, 5};
    EXPECT_EQ(canvas->context().state().xform, expected);
}

TEST_F(VectorCanvasTest, ImagesDrawWithTheGlobalAlphaOnly)
{
    const uint8_t texels[] = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
    const uint32_t texture = gl::genTextures();
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    auto quad = std::make_unique<ImageQuad>();
    quad->rawTexture = int32_t(texture);
    quad->corners = {10, 50, 10, 10, 50, 50, 50, 10};
    canvas->setFillColor(0x00000000); // a transparent fill must not hide the image
    canvas->drawImageCommand(std::move(quad));
    flush();
    EXPECT_EQ(at(30, 30), kRedPixel);
    EXPECT_EQ(at(60, 30), kClearPixel);
}

TEST_F(VectorCanvasTest, NonPowerOfTwoTexturesLoseRepeatWithAMessage)
{
    testing::internal::CaptureStderr();
    GLVectorBackend& gl = static_cast<GLVectorBackend&>(canvas->context().backend());
    const int32_t id = gl.createTexture(TextureRgba, 100, 50, ImageRepeatX | ImageRepeatY | ImageGenerateMipmaps,
                                        nullptr);
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_NE(id, 0);
    EXPECT_NE(log.find("Repeat X/Y is not supported for non power-of-two textures (100 x 50)"), std::string::npos);
    EXPECT_NE(log.find("Mip-maps is not support for non power-of-two textures (100 x 50)"), std::string::npos);
    glBindTexture(GL_TEXTURE_2D, gl.glTexture(id));
    GLint wrap = 0, filter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);
    EXPECT_EQ(filter, GL_LINEAR);
    // A power-of-two texture keeps them, silently.
    testing::internal::CaptureStderr();
    EXPECT_NE(gl.createTexture(TextureRgba, 64, 32, ImageRepeatX, nullptr), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("Repeat"), std::string::npos);
    EXPECT_TRUE(gl.deleteTexture(id));
    EXPECT_FALSE(gl.deleteTexture(id));
}

TEST_F(VectorCanvasTest, OffscreenTargetsKeepTheirRowOrderWithAndWithoutFlip)
{
    // An offscreen canvas draws into a texture of its own GL context, as a canvas's
    // render-to-texture does; flipped, y = 0 lands in the top row instead of the bottom one.
    for (bool flip : {false, true}) {
        GLContextBase offscreen(screen.get());
        ASSERT_TRUE(offscreen.valid());
        offscreen.makeContextCurrent();
        const uint32_t texture = gl::genTextures();
        {
            auto target = VectorCanvas::create(false, offscreen.getDefaultFramebuffer(),
                                               offscreen.getStencilRenderbuffer());
            ASSERT_NE(target, nullptr);
            gl::bindFramebuffer(GL_FRAMEBUFFER, offscreen.getDefaultFramebuffer());
            gl::bindTexture(GL_TEXTURE_2D, texture);
            gl::texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            gl::framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
            offscreen.setViewportSize(kSize, kSize);
            offscreen.resizeStencilBuffer(kSize, kSize);
            gl::viewport(0, 0, kSize, kSize);
            gl::clearColor(0, 0, 0, 0);
            gl::clear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);

            target->beginFrame(kSize, kSize);
            target->save();
            target->rect(0, 0, 50, 50);
            target->clip();
            target->setFillColor(kRed);
            target->fillRect(0, 0, kSize, 30);
            target->restore();
            target->setFillColor(kBlue);
            target->fillRect(60, 60, 30, 30);
            target->endFrame(flip);
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
            auto pixel = [&](int x, int y) { return readPixel(x, flip ? kSize - 1 - y : y); };
            EXPECT_EQ(pixel(10, 10), kRedPixel) << flip;
            EXPECT_EQ(pixel(70, 10), kClearPixel) << flip;
            EXPECT_EQ(pixel(10, 40), kClearPixel) << flip;
            EXPECT_EQ(pixel(70, 70), kBluePixel) << flip;
        }
        gl::deleteTextures(texture);
        screen->makeContextCurrent();
    }
}

TEST_F(VectorCanvasTest, PathsBeyondSixteenBitIndicesStillDraw)
{
    // A ring of about 21,000 points with a hole: over 65,536 vertices for one call.
    VectorContext& context = canvas->context();
    auto circle = [&](float radius, int points) {
        for (int i = 0; i < points; ++i) {
            const float a = float(i) / float(points) * 6.2831853f;
            const float x = 50 + radius * std::cos(a), y = 50 + radius * std::sin(a);
            if (i == 0)
                context.moveTo(x, y);
            else
                context.lineTo(x, y);
        }
        context.closePath();
    };
    circle(40, 21000);
    circle(10, 200);
    context.pathWinding(WindingCW);
    canvas->setFillColor(kRed);
    canvas->fill();
    // Followed by an ordinary fill, which must not join it.
    canvas->setFillColor(kBlue);
    canvas->fillRect(0, 0, 5, 5);
    EXPECT_EQ(backend().recordedCalls(), 2);
    flush();
    EXPECT_EQ(at(50, 20), kRedPixel);
    EXPECT_EQ(at(50, 50), kClearPixel);
    EXPECT_EQ(at(95, 95), kClearPixel);
    EXPECT_EQ(at(2, 2), kBluePixel);
}

// The box of every pixel with alpha, in canvas pixels: left, top, right, bottom (inclusive).
struct InkBox {
    int left = kSize, top = kSize, right = -1, bottom = -1;
};

InkBox inkBox()
{
    std::vector<uint8_t> pixels(size_t(kSize) * kSize * 4);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    InkBox box;
    for (int row = 0; row < kSize; ++row) {
        for (int x = 0; x < kSize; ++x) {
            if (pixels[(size_t(row) * kSize + size_t(x)) * 4 + 3] == 0)
                continue;
            const int y = kSize - 1 - row;
            box.left = std::min(box.left, x);
            box.right = std::max(box.right, x);
            box.top = std::min(box.top, y);
            box.bottom = std::max(box.bottom, y);
        }
    }
    return box;
}

std::unique_ptr<TextCommand> digits(float size, float x, float y, int64_t align, int64_t baseline,
                                    const VectorTransform& transform = transform2d::identity())
{
    auto command = std::make_unique<TextCommand>();
    const float scale = std::max(1.0f, std::max(transform[0], transform[3]));
    command->face = FontCache::shared().face({size * scale, 0, "Liberation Sans", false, false}, false);
    command->rgb = 0xFF0000;
    command->x = x;
    command->y = y;
    command->text = "0123456789";
    command->transform = transform;
    command->align = align;
    command->baseline = baseline;
    command->scale = scale;
    return command;
}

TEST_F(VectorCanvasTest, TextQuadsArePlacedByAlignBaselineAndScale)
{
    // Ten digits of Liberation Sans at 10 are 55.6 units wide: a 55-pixel bitmap.
    const int bitmapWidth = int(10 * 1139 / 2048.0f * 10);
    canvas->drawTextCommand(digits(10, 0, 10, 0, 1));
    flush();
    const InkBox left = inkBox();
    ASSERT_GE(left.right, 0) << "no text drawn";
    EXPECT_LT(left.right, bitmapWidth);
    EXPECT_GE(left.top, 10);
    EXPECT_EQ(at(left.left, (left.top + left.bottom) / 2 + 1)[1], 0); // red only

    // Right-aligned at x = 100: the same ink, moved by 100 minus the bitmap's width.
    gl::clear(GL_COLOR_BUFFER_BIT);
    canvas->beginFrame(kSize, kSize);
    canvas->drawTextCommand(digits(10, 100, 10, 2, 1));
    flush();
    const InkBox right = inkBox();
    EXPECT_EQ(right.left, left.left + 100 - bitmapWidth);
    EXPECT_EQ(right.top, left.top);

    // Alphabetic baseline at y = 30: digits stand on it.
    gl::clear(GL_COLOR_BUFFER_BIT);
    canvas->beginFrame(kSize, kSize);
    auto half = digits(10, 0, 30, 0, 0);
    half->text = "01234";
    canvas->drawTextCommand(std::move(half));
    flush();
    const InkBox alphabetic = inkBox();
    EXPECT_NEAR(alphabetic.bottom, 29, 1);

    // Under a scale of 2 the face is rasterized at 20 and drawn at half its bitmap: the ink
    // is twice as wide and stands on the baseline at y = 60 in pixels.
    gl::clear(GL_COLOR_BUFFER_BIT);
    canvas->beginFrame(kSize, kSize);
    auto doubled = digits(10, 0, 30, 0, 0, {2, 0, 0, 2, 0, 0});
    doubled->text = "01234";
    canvas->drawTextCommand(std::move(doubled));
    flush();
    const InkBox scaled = inkBox();
    EXPECT_NEAR(scaled.right - scaled.left, 2 * (alphabetic.right - alphabetic.left), 2);
    EXPECT_NEAR(scaled.bottom, 59, 1);

    // An empty text draws nothing.
    gl::clear(GL_COLOR_BUFFER_BIT);
    canvas->beginFrame(kSize, kSize);
    auto empty = digits(10, 0, 10, 0, 1);
    empty->text.clear();
    canvas->drawTextCommand(std::move(empty));
    flush();
    EXPECT_LT(inkBox().right, 0);
    releaseTextResources();
}

TEST_F(VectorCanvasTest, MirroredTextStillDraws)
{
    // Flipped by x -> 100 - x, the digits at x = 10 come out right-aligned near x = 90.
    canvas->drawTextCommand(digits(10, 10, 10, 0, 1, {-1, 0, 0, 1, 100, 0}));
    flush();
    const InkBox mirrored = inkBox();
    ASSERT_GE(mirrored.right, 0) << "no text drawn";
    EXPECT_LE(mirrored.right, 90);
    EXPECT_GT(mirrored.left, 30);
    releaseTextResources();
}

TEST_F(VectorCanvasTest, TextsPushedOutOfTheTextureCacheBeforeTheFlushStillDraw)
{
    // The first text of the frame, then more distinct texts than the cache keeps: the first
    // one's texture leaves the cache before the frame is drawn.
    canvas->drawTextCommand(digits(10, 0, 10, 0, 1));
    for (int i = 0; i < 300; ++i) {
        auto other = digits(10, 0, 60, 0, 1);
        other->text = std::to_string(i);
        canvas->drawTextCommand(std::move(other));
    }
    flush();
    EXPECT_LT(inkBox().top, 20) << "the first text is missing";
    releaseTextResources();
}
