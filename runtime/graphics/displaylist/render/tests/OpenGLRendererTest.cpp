#include "runtime/graphics/displaylist/render/OpenGLRenderer.h"

#include "runtime/graphics/displaylist/BitmapDataRecord.h"
#include "runtime/graphics/displaylist/DisplayList.h"
#include "runtime/graphics/displaylist/RenderBufferRecord.h"
#include "runtime/graphics/displaylist/render/tests/support/RendererFixture.h"

#include "runtime/graphics/gl/GLStateCache.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using namespace tolvan;
using tolvan::test::Rgba;

namespace {

constexpr int kSize = 8;
const Rgba kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255}, kWhite{255, 255, 255, 255};
const Rgba kClear{0, 0, 0, 0};

// Images by id, as the runtime's registry would hand them over.
const tolvan::test::ImageTable images = {
    {1, {2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255}}}, // red green / blue white
    {2, {1, {255, 0, 0, 255}}},
    {3, {1, {0, 0, 255, 255}}},
};

class OpenGLRendererTest : public tolvan::test::RendererFixture {
protected:
    OpenGLRendererTest() : RendererFixture(kSize, images, 3) {}
    void SetUp() override
    {
        RendererFixture::SetUp();
        renderer->beginFrame();
        renderer->clear();
    }
    // A bitmap data's whole image at (x, y, w, h) of the screen.
    void image(int32_t bitmapData, float x, float y, float w, float h)
    {
        const float size = images.count(bitmapData) ? float(images.at(bitmapData).first) : 1;
        QuadSource q;
        q.sw = q.sh = q.textureWidth = q.textureHeight = size;
        q.dx = x, q.dy = y, q.dw = w, q.dh = h;
        renderer->appendQuad(q);
        renderer->writeQuads(bitmapData, 0, 2);
    }
    void fullQuadInto(float x, float y, float w, float h)
    {
        QuadSource q;
        q.dx = x, q.dy = y, q.dw = w, q.dh = h;
        renderer->appendQuad(q);
    }
};

TEST_F(OpenGLRendererTest, QuadFromA2x2ImageKeepsEachTexelInItsCorner)
{
    image(1, 2, 2, 2, 2);
    renderer->endFrame();
    EXPECT_EQ(at(2, 2), kRed);
    EXPECT_EQ(at(3, 2), kGreen);
    EXPECT_EQ(at(2, 3), kBlue);
    EXPECT_EQ(at(3, 3), kWhite);
    EXPECT_EQ(at(1, 1), kClear);
    EXPECT_EQ(at(4, 4), kClear);
}

TEST_F(OpenGLRendererTest, AdditiveBlendAddsAndNormalBlendCovers)
{
    image(2, 0, 0, 8, 8);
    renderer->writeBlendMode(1);
    image(3, 0, 0, 4, 8);
    renderer->writeBlendMode(0);
    image(3, 4, 0, 4, 8);
    renderer->endFrame();
    EXPECT_EQ(at(1, 1), (Rgba{255, 0, 255, 255}));
    EXPECT_EQ(at(6, 1), kBlue);
}

TEST_F(OpenGLRendererTest, MaskPushLimitsDrawingAndPopLiftsIt)
{
    renderer->writeEnableStencil();
    renderer->writeClearBuffers(false, false, true);
    fullQuadInto(2, 2, 4, 4);
    renderer->writePushMask(0);
    fullQuadInto(3, 3, 2, 2);
    renderer->writePushMask(1);
    image(2, 0, 0, 8, 8); // only inside both rectangles
    fullQuadInto(3, 3, 2, 2);
    renderer->writePopMask(1);
    image(3, 0, 0, 8, 1); // inside the outer rectangle only: nothing in row 0
    image(3, 0, 2, 8, 1);
    renderer->writeDisableStencil();
    image(3, 0, 7, 8, 1);
    renderer->endFrame();
    EXPECT_EQ(at(3, 3), kRed);
    EXPECT_EQ(at(2, 4), kClear);
    EXPECT_EQ(at(1, 0), kClear);
    EXPECT_EQ(at(1, 2), kClear);
    EXPECT_EQ(at(2, 2), kBlue);
    EXPECT_EQ(at(1, 7), kBlue);
}

TEST_F(OpenGLRendererTest, ScissorClipsToTheRectangleGivenByItsNegativeBottom)
{
    // The rectangle (2, 1, 3, 4): bottom at 5.
    renderer->writeEnableScissor(2, -5, 3, 4);
    image(2, 0, 0, 8, 8);
    renderer->writeDisableScissor();
    image(3, 0, 7, 8, 1);
    renderer->endFrame();
    EXPECT_EQ(at(2, 1), kRed);
    EXPECT_EQ(at(4, 4), kRed);
    EXPECT_EQ(at(1, 1), kClear);
    EXPECT_EQ(at(5, 1), kClear);
    EXPECT_EQ(at(2, 0), kClear);
    EXPECT_EQ(at(2, 5), kClear);
    EXPECT_EQ(at(0, 7), kBlue);
}

TEST_F(OpenGLRendererTest, DrawsWithoutASourceKeepLaterDrawsOnTheirIndices)
{
    fullQuadInto(0, 0, 8, 8);
    renderer->writeText(5, 2); // no text texture
    image(99, 0, 0, 8, 8);     // no such bitmap data
    image(3, 1, 1, 1, 1);
    renderer->endFrame();
    EXPECT_EQ(at(1, 1), kBlue);
    EXPECT_EQ(at(0, 0), kClear);
}

TEST_F(OpenGLRendererTest, RenderBufferPassLandsUprightOnTheScreen)
{
    RenderBufferRecord* buffer = list->createRenderBuffer(nullptr);
    RenderBufferRecord* unsized = list->createRenderBuffer(nullptr);
    renderer->writeResizeRenderBuffer(unsized->id, 0, 0);
    renderer->writeResizeRenderBuffer(buffer->id, 4, 4);
    renderer->writeRenderTarget(buffer->id, 4, 4);
    renderer->clear();
    image(2, 0, 0, 2, 2); // red in the buffer's top-left quarter
    renderer->writeRenderTarget(0, kSize, kSize);
    // Drawn upside down into place, as the walk draws every render buffer.
    renderer->state().matrix = {1, 0, 0, -1, 2, 6};
    QuadSource q;
    q.sw = q.sh = q.dw = q.dh = q.textureWidth = q.textureHeight = 4;
    renderer->appendQuad(q);
    renderer->writeRenderBuffer(buffer->id, 2);
    renderer->writeRenderBuffer(77, 2); // unknown: nothing, and no crash
    renderer->endFrame();
    EXPECT_EQ(at(2, 2), kRed);
    EXPECT_EQ(at(3, 3), kRed);
    EXPECT_EQ(at(4, 4), kClear);
    EXPECT_EQ(at(5, 2), kClear);
    EXPECT_EQ(unsized->width, 3);
    EXPECT_EQ(unsized->height, 3);
}

// A frame of two segments draws each from its own vertices, and so does the frame presented
// after it (whose segments take other vertex stores) and the one after that (the first ones again).
TEST_F(OpenGLRendererTest, EachSegmentDrawsItsOwnVerticesFrameAfterFrame)
{
    for (int frame = 0; frame < 3; ++frame) {
        if (frame > 0) {
            screen->present();
            renderer->beginFrame();
            renderer->clear();
        }
        const int32_t left = frame % 2 ? 3 : 2, right = frame % 2 ? 2 : 3;
        for (int32_t i = 0; i < Renderer::kQuadsPerSegment; ++i)
            image(left, 0, 0, 4, 8);
        image(right, 4, 0, 4, 8); // opens the second segment
        renderer->endFrame();
        EXPECT_EQ(at(1, 1), left == 2 ? kRed : kBlue) << "frame " << frame;
        EXPECT_EQ(at(6, 6), right == 2 ? kRed : kBlue) << "frame " << frame;
    }
}

// Bitmap quads that map whole texels one to one onto whole pixels sample the nearest texel, and
// opaque ones at alpha 1 draw without blending: the pixels must be what linear filtering and
// blending give, for the quads that take those shortcuts and for those that must not.
const Rgba kC0{10, 20, 30, 255}, kC1{200, 100, 50, 255}, kC2{60, 250, 90, 255}, kC3{120, 0, 220, 255};
const tolvan::test::ImageTable shortcutImages = {
    {1, {1, {0, 0, 255, 255}}},                                                         // opaque blue
    {2, {2, {10, 20, 30, 255, 200, 100, 50, 255, 60, 250, 90, 255, 120, 0, 220, 255}}}, // kC0 kC1 / kC2 kC3
    {3, {1, {0, 128, 0, 128}}},                                                         // translucent green
};

struct ShortcutCase {
    const char* name;
    int32_t bitmapData;
    float x, y, w, h, alpha;
    std::vector<std::pair<std::array<int, 2>, Rgba>> probes;
};

Rgba mix(const Rgba& a, const Rgba& b, float t)
{
    Rgba out;
    for (size_t i = 0; i < 4; ++i)
        out[i] = uint8_t(std::lround(float(a[i]) * (1 - t) + float(b[i]) * t));
    return out;
}

bool near(const Rgba& a, const Rgba& b)
{
    for (size_t i = 0; i < 4; ++i)
        if (std::abs(int(a[i]) - int(b[i])) > 1)
            return false;
    return true;
}

class QuadShortcutTest : public tolvan::test::RendererFixture {
protected:
    QuadShortcutTest() : RendererFixture(kSize, shortcutImages, 3) {}
    void image(int32_t bitmapData, float x, float y, float w, float h, float alpha = 1)
    {
        const float size = float(shortcutImages.at(bitmapData).first);
        renderer->state().alpha = alpha;
        QuadSource q;
        q.sw = q.sh = q.textureWidth = q.textureHeight = size;
        q.dx = x, q.dy = y, q.dw = w, q.dh = h;
        renderer->appendQuad(q);
        renderer->writeQuads(bitmapData, 0, 2);
        renderer->state().alpha = 1;
    }
};

TEST_F(QuadShortcutTest, PixelsAreThoseOfLinearFilteringAndBlending)
{
    const Rgba blue{0, 0, 255, 255};
    const std::vector<ShortcutCase> cases = {
        {"whole texels at scale 1", 2, 2, 2, 2, 2, 1, {{{2, 2}, kC0}, {{3, 2}, kC1}, {{2, 3}, kC2}, {{3, 3}, kC3}, {{1, 1}, blue}}},
        {"half a pixel off", 2, 2.5f, 2, 2, 2, 1, {{{3, 2}, mix(kC0, kC1, 0.5f)}, {{3, 3}, mix(kC2, kC3, 0.5f)}}},
        {"scaled twice", 2, 0, 0, 4, 4, 1, {{{1, 0}, mix(kC0, kC1, 0.25f)}, {{0, 2}, mix(kC0, kC2, 0.75f)}}},
        {"at alpha one half", 2, 2, 2, 2, 2, 0.5f, {{{2, 2}, mix(blue, kC0, 0.5f)}, {{3, 3}, mix(blue, kC3, 0.5f)}}},
        {"translucent texels", 3, 2, 2, 1, 1, 1, {{{2, 2}, Rgba{0, 128, 127, 255}}}},
    };
    for (const ShortcutCase& c : cases) {
        renderer->beginFrame();
        renderer->clear();
        image(1, 0, 0, kSize, kSize);
        image(c.bitmapData, c.x, c.y, c.w, c.h, c.alpha);
        renderer->endFrame();
        for (const auto& [where, want] : c.probes) {
            const Rgba got = at(where[0], where[1]);
            EXPECT_TRUE(near(got, want)) << c.name << " at " << where[0] << "," << where[1] << ": " << int(got[0]) << ","
                                         << int(got[1]) << "," << int(got[2]) << "," << int(got[3]);
        }
        // The pass leaves blending as it found it for whoever draws next.
        EXPECT_TRUE(glIsEnabled(GL_BLEND)) << c.name;
        EXPECT_TRUE(screen->stateCache().enabled[GLStateCache::Blend]) << c.name;
    }
}

TEST_F(QuadShortcutTest, ATextureSampledNearestIsLinearAgainForTheNextScaledDraw)
{
    renderer->beginFrame();
    renderer->clear();
    image(2, 0, 0, 2, 2);
    image(1, 6, 6, 1, 1); // another bitmap in between keeps the two draws of image 2 apart
    image(2, 4, 4, 4, 4);
    renderer->endFrame();
    EXPECT_EQ(at(0, 0), kC0);
    EXPECT_EQ(at(1, 1), kC3);
    EXPECT_TRUE(near(at(5, 4), mix(kC0, kC1, 0.25f)));
}

} // namespace
