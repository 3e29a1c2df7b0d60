#include "runtime/core/ScreenMetrics.h"
#include "runtime/graphics/gl/DrawingBuffer.h"
#include "runtime/graphics/gl/DrawingContext.h"
#include "runtime/graphics/gl/FramebufferScope.h"
#include "runtime/graphics/gl/GLCalls.h"
#include "runtime/graphics/gl/GLContext.h"
#include "runtime/graphics/gl/SharedGLContextHolder.h"
#include "runtime/graphics/gl/tests/support/HeadlessGL.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <vector>

#include <memory>

using namespace tolvan;
using tolvan::test::readPixel;
using tolvan::test::Rgba;

namespace {

constexpr Rgba kRed{255, 0, 0, 255};
constexpr Rgba kGreen{0, 255, 0, 255};
constexpr Rgba kClear{0, 0, 0, 0};

class GLContextTest : public tolvan::test::HeadlessGLTest {};

// A texture of `width` x 1 texels of the given colours, sampled without filtering.
uint32_t makeTexture(std::initializer_list<Rgba> texels)
{
    std::vector<uint8_t> data;
    for (const auto& texel : texels)
        data.insert(data.end(), texel.begin(), texel.end());
    const uint32_t texture = gl::genTextures();
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GLsizei(texels.size()), 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, data.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return texture;
}

struct Owner : DrawingContext {
    explicit Owner(bool webgl) : DrawingContext(webgl) {}
    void flushToScreen() override { ++flushes; }
    int flushes = 0;
};

std::array<GLint, 4> glBox(GLenum name)
{
    std::array<GLint, 4> box{};
    glGetIntegerv(name, box.data());
    return box;
}

std::array<GLint, 4> cacheBox(const GLBox& box) { return {box.x, box.y, box.width, box.height}; }

} // namespace

TEST_F(GLContextTest, ScreenAndOffscreenContextsShareObjects)
{
    GLContext screen;
    ASSERT_TRUE(screen.valid());
    GLContextBase first(&screen);
    GLContextBase second(&screen);
    EXPECT_TRUE(screen.isScreen());
    EXPECT_FALSE(first.isScreen());
    EXPECT_GT(screen.maxTextureSize, 0);

    first.makeContextCurrent();
    EXPECT_EQ(currentGLContext(), &first);
    EXPECT_EQ(currentStateCache(), &first.stateCache());
    const uint32_t texture = makeTexture({kRed});
    const uint32_t buffer = gl::genBuffers();
    gl::bindBuffer(GL_ARRAY_BUFFER, buffer);
    gl::bufferData(GL_ARRAY_BUFFER, 4, "abcd", GL_STATIC_DRAW);

    // Each context keeps its own state: the binding above is recorded in the first one only.
    for (GLContextBase* context : {static_cast<GLContextBase*>(&screen), &second}) {
        context->makeContextCurrent();
        EXPECT_EQ(currentStateCache(), &context->stateCache());
        EXPECT_TRUE(glIsTexture(texture));
        EXPECT_TRUE(glIsBuffer(buffer));
        EXPECT_EQ(context->stateCache().arrayBuffer, 0u);
    }
    EXPECT_EQ(first.stateCache().arrayBuffer, buffer);

    // An offscreen context starts with its stencil renderbuffer bound, unit 0, no scissor test
    // and premultiplied blending; the screen context sets none of these.
    EXPECT_NE(first.getStencilRenderbuffer(), 0u);
    EXPECT_EQ(first.stateCache().renderbuffer, first.getStencilRenderbuffer());
    EXPECT_EQ(first.stateCache().blendDstRGB, uint32_t(GL_ONE_MINUS_SRC_ALPHA));
    EXPECT_EQ(screen.stateCache().blendDstRGB, uint32_t(GL_ZERO));
    EXPECT_EQ(first.stateCache().framebuffer, first.getDefaultFramebuffer());

    gl::deleteTextures(texture);
    gl::deleteBuffers(buffer);
}

TEST_F(GLContextTest, OffscreenTextureIsDrawnOnTheScreen)
{
    GLContext screen;
    GLContextBase offscreen(&screen);

    // The offscreen context renders into its own texture: left half red, right half green.
    offscreen.makeContextCurrent();
    const uint32_t source = makeTexture({kRed, kGreen});
    const uint32_t target = makeTexture({kClear, kClear, kClear, kClear});
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl::framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    ASSERT_EQ(gl::checkFramebufferStatus(GL_FRAMEBUFFER), uint32_t(GL_FRAMEBUFFER_COMPLETE));
    gl::viewport(0, 0, 4, 4);
    gl::clearColor(0, 0, 1, 1);
    gl::clear(GL_COLOR_BUFFER_BIT);
    {
        DrawingBuffer copier(&offscreen); // draws `source` into the bound target's viewport
        copier.bindTexture(source);
        gl::bindFramebuffer(GL_FRAMEBUFFER, offscreen.getDefaultFramebuffer());
        screenMetrics().setCanvasWidth(4);
        screenMetrics().setCanvasHeight(4);
        copier.draw();
    }
    EXPECT_EQ(readPixel(0, 0), kRed);
    EXPECT_EQ(readPixel(3, 3), kGreen);

    // The screen shows that texture through its DrawingBuffer: a 32 x 32 canvas placed 16
    // points from the left of a 64 x 64 view.
    screen.makeContextCurrent();
    screen.layoutFramebuffer(64, 64);
    ScreenMetrics& metrics = screenMetrics();
    metrics.reset();
    metrics.setWindowSize(64, 64);
    metrics.setCanvasWidth(32);
    metrics.setCanvasHeight(32);
    metrics.setCanvasStyleLeft(16);
    Owner webgl(true);
    screen.owner = &webgl;
    screen.attachDrawingBuffer(target);
    resetDrawCallCounts();
    screen.drawn = true;
    screen.presentFrame();
    EXPECT_EQ(lastFrameDrawCalls(), 1);
    EXPECT_EQ(drawCallCount(), 0);

    gl::bindFramebuffer(GL_FRAMEBUFFER, screen.getDefaultFramebuffer());
    EXPECT_EQ(readPixel(20, 10), kRed);
    EXPECT_EQ(readPixel(40, 10), kGreen);
    EXPECT_EQ(readPixel(8, 10), kClear);  // left of the canvas: cleared
    EXPECT_EQ(readPixel(20, 40), kClear); // above it
    EXPECT_EQ(screen.drawingBuffer()->texture(), target);

    // Presenting hands the frame over, and the next frame is drawn into other storage: what
    // was presented stays shown (and read back) when that frame is cleared and left alone.
    screen.present();
    EXPECT_EQ(GLPlatform::current()->presentedTexture(), screen.displayTexture());
    EXPECT_EQ(GLPlatform::current()->presentedWidth(), 64);
    EXPECT_NE(screen.displayTexture(), screen.colorTexture());
    gl::bindFramebuffer(GL_FRAMEBUFFER, screen.getDefaultFramebuffer());
    gl::clearColor(0, 0, 0, 0);
    gl::clear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(readPixel(20, 10), kClear);
    std::vector<uint8_t> shown;
    int32_t width = 0, height = 0;
    ASSERT_TRUE(screen.readDisplayedFrame(shown, width, height));
    ASSERT_EQ(width, 64);
    ASSERT_EQ(height, 64);
    const auto shownPixel = [&](int x, int y) {
        const uint8_t* p = shown.data() + (size_t(y) * 64 + size_t(x)) * 4;
        return Rgba{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(shownPixel(20, 10), kRed);
    EXPECT_EQ(shownPixel(40, 10), kGreen);
    screen.owner = nullptr;
}

TEST_F(GLContextTest, PresentFrameLatchesDrawCallsOnlyWhenSomethingWasDrawn)
{
    GLContext screen;
    screen.layoutFramebuffer(8, 8);
    Owner canvas(false);
    gl::drawArrays(GL_TRIANGLES, 0, 0);
    gl::drawArrays(GL_TRIANGLES, 0, 0);
    EXPECT_EQ(drawCallCount(), 2);
    EXPECT_FALSE(screen.drawn); // the layer counts draws but never marks the screen drawn

    screen.presentFrame(); // no owner: nothing at all
    EXPECT_EQ(drawCallCount(), 2);

    screen.owner = &canvas;
    screen.presentFrame(); // a canvas owner flushes, but nothing was drawn
    EXPECT_EQ(canvas.flushes, 1);
    EXPECT_EQ(lastFrameDrawCalls(), 0);
    EXPECT_EQ(drawCallCount(), 2);

    screen.drawn = true;
    screen.presentFrame();
    EXPECT_EQ(canvas.flushes, 2);
    EXPECT_EQ(lastFrameDrawCalls(), 2);
    EXPECT_EQ(drawCallCount(), 0);
    screen.owner = nullptr;
}

TEST_F(GLContextTest, LayoutSizesTheScreenFramebufferAndKeepsItsNames)
{
    GLContext screen;
    EXPECT_EQ(screen.colorTexture(), 0u);
    const uint32_t scriptTexture = makeTexture({kRed});
    struct Case {
        int width, height;
        bool complete;
    };
    uint32_t colour = 0, depth = 0;
    for (const Case c : {Case{64, 32, true}, Case{128, 96, true}, Case{0, 0, true}, Case{1, 1, true}}) {
        screen.layoutFramebuffer(c.width, c.height);
        if (colour == 0) {
            colour = screen.colorTexture();
            depth = screen.depthStencilRenderbuffer();
            EXPECT_NE(colour, 0u);
            EXPECT_NE(depth, 0u);
        }
        EXPECT_EQ(screen.colorTexture(), colour);
        EXPECT_EQ(screen.depthStencilRenderbuffer(), depth);
        // A refused size keeps the storage of the last good one.
        const int width = c.width > 0 ? c.width : 128;
        EXPECT_EQ(screen.drawableWidth(), width);
        EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE)) << c.width;
        GLint depthWidth = 0;
        glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &depthWidth);
        EXPECT_EQ(depthWidth, width);
        // The script's texture binding survives the layout.
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(GLuint(bound), scriptTexture);
    }
    gl::clearColor(1, 0, 0, 1);
    gl::clear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(readPixel(0, 0), kRed);
}

TEST_F(GLContextTest, ViewportAndScissorSwitchForms)
{
    GLContext screen;
    screen.layoutFramebuffer(64, 64);
    GLContextBase offscreen(&screen);
    ScreenMetrics& metrics = screenMetrics();
    metrics.setWindowSize(320, 568);
    metrics.setDevicePixelRatio(2);
    metrics.setCanvasWidth(320);
    metrics.setCanvasHeight(568);
    metrics.setCanvasStyleLeft(5); // offset x = 10 pixels
    ASSERT_FLOAT_EQ(metrics.canvasToScreenScaleX(), 2.0f);
    ASSERT_FLOAT_EQ(metrics.canvasScreenOffsetX(), 10.0f);

    Owner owner(true);
    owner.viewport = {1, 2, 30, 40};
    owner.scissorBox = {3, 4, 5, 6};
    screen.owner = &owner;
    offscreen.owner = &owner;
    const std::array<GLint, 4> scaledViewport{12, 4, 60, 80}, scaledScissor{16, 8, 10, 12};
    const std::array<GLint, 4> plainViewport{1, 2, 30, 40}, plainScissor{3, 4, 5, 6};
    const std::array<GLint, 4> untouched{7, 7, 7, 7};
    screen.makeContextCurrent();
    const uint32_t otherFramebuffer = gl::genFramebuffers();

    struct Step {
        const char* what;
        GLContextBase* context;
        uint32_t framebuffer; // 0: the context's default one
        bool force;
        std::array<GLint, 4> viewport, scissor;
    };
    const Step steps[] = {
        {"first apply on the screen scales", &screen, 0, false, scaledViewport, scaledScissor},
        {"again without force leaves GL alone", &screen, 0, false, untouched, untouched},
        {"force re-applies", &screen, 0, true, scaledViewport, scaledScissor},
        {"another framebuffer takes the plain form", &screen, otherFramebuffer, false, plainViewport, plainScissor},
        {"and keeps it", &screen, otherFramebuffer, false, untouched, untouched},
        {"back on the default one scales again", &screen, 0, false, scaledViewport, scaledScissor},
        {"an offscreen context starts plain, so nothing changes", &offscreen, 0, false, untouched, untouched},
        {"an offscreen context forced", &offscreen, 0, true, plainViewport, plainScissor},
    };
    for (const auto& step : steps) {
        step.context->makeContextCurrent();
        gl::bindFramebuffer(GL_FRAMEBUFFER, step.framebuffer ? step.framebuffer : step.context->getDefaultFramebuffer());
        glViewport(7, 7, 7, 7); // behind the cache's back: shows whether GL was set again
        glScissor(7, 7, 7, 7);
        step.context->applyViewportAndScissor(step.force);
        EXPECT_EQ(glBox(GL_VIEWPORT), step.viewport) << step.what;
        EXPECT_EQ(glBox(GL_SCISSOR_BOX), step.scissor) << step.what;
        if (step.viewport != untouched) {
            EXPECT_EQ(cacheBox(step.context->stateCache().viewportBox), step.viewport) << step.what;
            EXPECT_EQ(cacheBox(step.context->stateCache().scissorBox), step.scissor) << step.what;
        }
    }

    // A scope on a context whose recorded framebuffer is another one restores that binding and
    // re-applies the owner's plain boxes.
    screen.makeContextCurrent();
    gl::bindFramebuffer(GL_FRAMEBUFFER, otherFramebuffer);
    offscreen.makeContextCurrent();
    {
        FramebufferScope scope(&screen);
    }
    EXPECT_EQ(currentGLContext(), &screen);
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(GLuint(bound), otherFramebuffer);
    EXPECT_EQ(glBox(GL_VIEWPORT), plainViewport);
    EXPECT_EQ(glBox(GL_SCISSOR_BOX), plainScissor);

    // No owner: nothing happens.
    screen.owner = nullptr;
    glViewport(7, 7, 7, 7);
    screen.applyViewportAndScissor(true);
    EXPECT_EQ(glBox(GL_VIEWPORT), untouched);
    offscreen.owner = nullptr;
    gl::deleteFramebuffers(otherFramebuffer);
}

TEST_F(GLContextTest, StencilStorageFollowsTheViewportSize)
{
    GLContext screen;
    screenMetrics().setWindowSize(40, 30);
    const uint32_t stencil = screen.getStencilRenderbuffer();
    ASSERT_NE(stencil, 0u);
    GLint width = 0;
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
    EXPECT_EQ(width, 40);
    screenMetrics().setWindowSize(80, 60);
    EXPECT_EQ(screen.getStencilRenderbuffer(), stencil);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
    EXPECT_EQ(width, 40); // made once, never resized

    GLContextBase offscreen(&screen);
    offscreen.makeContextCurrent();
    offscreen.setViewportSize(16, 8);
    EXPECT_TRUE(offscreen.viewportDirty());
    offscreen.resizeStencilBuffer(16, 8);
    EXPECT_FALSE(offscreen.viewportDirty());
    EXPECT_EQ(glBox(GL_VIEWPORT), (std::array<GLint, 4>{0, 0, 16, 8}));
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &width);
    EXPECT_EQ(width, 8);

    // The same size again changes nothing, and a clean resize leaves the viewport alone.
    offscreen.setViewportSize(16, 8);
    EXPECT_FALSE(offscreen.viewportDirty());
    glViewport(1, 1, 1, 1);
    offscreen.resizeStencilBuffer(32, 32);
    EXPECT_EQ(glBox(GL_VIEWPORT), (std::array<GLint, 4>{1, 1, 1, 1}));
}

TEST_F(GLContextTest, SharedOffscreenContextIsMadeOnceAndReleasedByTheStop)
{
    GLContext screen;
    SharedGLContextHolder* holder = getSharedOffscreenContext(&screen);
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(getSharedOffscreenContext(&screen), holder);
    EXPECT_FALSE(holder->context()->isScreen());
    NativeObject::addRef(holder); // a canvas holds it
    releaseSharedOffscreenContext();
    EXPECT_NE(getSharedOffscreenContext(&screen), holder);
    holder->context()->makeContextCurrent();
    EXPECT_TRUE(holder->context()->valid());
    NativeObject::unref(holder);
    screen.makeContextCurrent();
}

