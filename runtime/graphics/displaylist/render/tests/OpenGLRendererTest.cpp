#include "runtime/graphics/displaylist/render/OpenGLRenderer.h"

#include "runtime/graphics/displaylist/BitmapDataRecord.h"
#include "runtime/graphics/displaylist/DisplayList.h"
#include "runtime/graphics/displaylist/RenderBufferRecord.h"
#include "runtime/graphics/displaylist/render/tests/support/RendererFixture.h"

#include <gtest/gtest.h>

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

} // namespace
