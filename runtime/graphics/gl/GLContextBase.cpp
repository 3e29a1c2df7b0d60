#include "runtime/graphics/gl/GLContextBase.h"

#include "base/RuntimeLog.h"
#include "platform/GLPlatform.h"
#include "runtime/core/ScreenMetrics.h"
#include "runtime/graphics/gl/DrawingBuffer.h"
#include "runtime/graphics/gl/DrawingContext.h"
#include "runtime/graphics/gl/GLCalls.h"
#include "runtime/graphics/gl/SharedGLContextHolder.h"

#include <epoxy/gl.h>

namespace tolvan {
namespace {

GLContextBase* current = nullptr;
int32_t drawCalls = 0;
int32_t latchedDrawCalls = 0;
SharedGLContextHolder* sharedOffscreen = nullptr;

} // namespace

GLContextBase* currentGLContext() { return current; }
int32_t drawCallCount() { return drawCalls; }
int32_t lastFrameDrawCalls() { return latchedDrawCalls; }
void addDrawCall() { ++drawCalls; }

void resetDrawCallCounts()
{
    drawCalls = 0;
    latchedDrawCalls = 0;
}

GLContextBase::GLContextBase(GLContextBase* share)
{
    GLPlatform* platform = GLPlatform::current();
    isScreen_ = share == nullptr;
    if (platform)
        platformContext_ = platform->createContext(share ? share->platformContext() : nullptr);
    if (!platformContext_) {
        runtimeLog(LogLevel::Error, "create GL context failed");
        return;
    }
    makeContextCurrent();
    stateCache_ = std::make_unique<GLStateCache>();
    stateCache_->makeCurrent();

    defaultFramebuffer_ = gl::genFramebuffers();
    if (defaultFramebuffer_ == 0)
        runtimeLog(LogLevel::Error, "create default framebuffer failed");
    gl::bindFramebuffer(GL_FRAMEBUFFER, defaultFramebuffer_);
    if (!isScreen_) {
        stencilRenderbuffer_ = gl::genRenderbuffers();
        gl::bindRenderbuffer(GL_RENDERBUFFER, stencilRenderbuffer_);
        gl::activeTexture(GL_TEXTURE0);
        gl::disable(GL_SCISSOR_TEST);
        gl::blendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    }
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    maxTextureSize = maxSize;
    viewportDirty_ = false;
    stateCache_->buildVertexAttribs();
}

GLContextBase::~GLContextBase()
{
    if (!platformContext_)
        return;
    withOwnContext([this] {
        sharedResources_.clear();
        drawingBuffer_.reset();
        for (uint32_t& texture : blackTextures_) {
            if (texture)
                gl::deleteTextures(texture);
            texture = 0;
        }
        if (stencilRenderbuffer_)
            gl::deleteRenderbuffers(stencilRenderbuffer_);
        if (defaultFramebuffer_)
            gl::deleteFramebuffers(defaultFramebuffer_);
        // Textures the cache still holds may delete their GL names as they go.
        stateCache_.reset();
    });
    stencilRenderbuffer_ = 0;
    defaultFramebuffer_ = 0;
    if (current == this) {
        if (GLPlatform* platform = GLPlatform::current())
            platform->makeCurrent(nullptr);
        current = nullptr;
    }
    platformContext_.reset();
}

void GLContextBase::withOwnContext(const std::function<void()>& work)
{
    if (!platformContext_)
        return;
    // Made current even when this is the runtime's current context: outside the context scope
    // the host's context may be the one the platform has current.
    platformContext_->makeCurrent();
    work();
    if (current && current->platformContext_)
        current->platformContext_->makeCurrent();
    else if (GLPlatform* platform = GLPlatform::current())
        platform->makeCurrent(nullptr);
}

void GLContextBase::makeContextCurrent()
{
    if (current == this || !platformContext_)
        return;
    if (current && !current->isScreen_)
        glFinish();
    current = this;
    platformContext_->makeCurrent();
    if (stateCache_)
        stateCache_->makeCurrent();
}

uint32_t GLContextBase::getStencilRenderbuffer()
{
    if (isScreen_ && stencilRenderbuffer_ == 0 && platformContext_) {
        stencilRenderbuffer_ = gl::genRenderbuffers();
        gl::bindRenderbuffer(GL_RENDERBUFFER, stencilRenderbuffer_);
        gl::renderbufferStorage(GL_RENDERBUFFER, GL_STENCIL_INDEX8, screenMetrics().screenPixelWidth(),
                                screenMetrics().screenPixelHeight());
    }
    return stencilRenderbuffer_;
}

void GLContextBase::setViewportSize(int32_t width, int32_t height)
{
    if (width == width_ && height == height_)
        return;
    width_ = width;
    height_ = height;
    viewportDirty_ = true;
}

void GLContextBase::resizeStencilBuffer(int32_t width, int32_t height)
{
    if (viewportDirty_) {
        gl::viewport(0, 0, width_, height_);
        viewportDirty_ = false;
    }
    gl::bindRenderbuffer(GL_RENDERBUFFER, stencilRenderbuffer_);
    gl::renderbufferStorage(GL_RENDERBUFFER, GL_STENCIL_INDEX8, width, height);
    gl::framebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencilRenderbuffer_);
}

void GLContextBase::applyViewportAndScissor(bool force)
{
    if (!owner || !platformContext_)
        return;
    makeContextCurrent();
    if (isScreen_ && stateCache_->framebuffer == defaultFramebuffer_) {
        const ScreenMetrics& metrics = screenMetrics();
        const float sx = metrics.canvasToScreenScaleX(), sy = metrics.canvasToScreenScaleY();
        const float ox = metrics.canvasScreenOffsetX(), oy = metrics.canvasScreenOffsetY();
        auto scaled = [&](const DrawingBox& box, auto&& apply) {
            apply(truncToInt32(sx * float(box.x) + ox), truncToInt32(sy * float(box.y) + oy),
                  truncToInt32(sx * float(box.width)), truncToInt32(sy * float(box.height)));
        };
        if (!viewportScaled_ || force) {
            scaled(owner->viewport, gl::viewport);
            viewportScaled_ = true;
        }
        if (!scissorScaled_ || force) {
            scaled(owner->scissorBox, gl::scissor);
            scissorScaled_ = true;
        }
    } else {
        if (viewportScaled_ || force) {
            const DrawingBox& box = owner->viewport;
            gl::viewport(box.x, box.y, box.width, box.height);
            viewportScaled_ = false;
        }
        if (scissorScaled_ || force) {
            const DrawingBox& box = owner->scissorBox;
            gl::scissor(box.x, box.y, box.width, box.height);
            scissorScaled_ = false;
        }
    }
}

void GLContextBase::attachDrawingBuffer(uint32_t texture, bool topRowFirst)
{
    if (!platformContext_)
        return;
    // The one it replaces goes first, taking its program and quad with it.
    makeContextCurrent();
    drawingBuffer_.reset();
    drawingBuffer_ = std::make_unique<DrawingBuffer>(this);
    drawingBuffer_->bindTexture(texture, topRowFirst);
}

void GLContextBase::detachDrawingBuffer()
{
    if (!drawingBuffer_)
        return;
    // Its program and quad are names of this context.
    withOwnContext([this] { drawingBuffer_.reset(); });
}

void GLContextBase::presentFrame()
{
    if (!owner)
        return;
    if (!owner->isWebGL)
        owner->flushToScreen();
    if (!drawn)
        return;
    if (drawingBuffer_)
        drawingBuffer_->draw();
    latchedDrawCalls = drawCalls;
    drawCalls = 0;
}

uint32_t GLContextBase::opaqueBlackTexture(uint32_t target)
{
    const bool cube = target == GL_TEXTURE_CUBE_MAP;
    uint32_t& texture = blackTextures_[cube ? 1 : 0];
    if (texture || !platformContext_)
        return texture;
    texture = gl::genTextures();
    // Raw calls with the binding put back, so the state cache stays true.
    GLint previous = 0;
    glGetIntegerv(cube ? GL_TEXTURE_BINDING_CUBE_MAP : GL_TEXTURE_BINDING_2D, &previous);
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glBindTexture(cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D, texture);
    static const uint8_t black[4] = {0, 0, 0, 255};
    for (int face = 0; face < (cube ? 6 : 1); ++face) {
        const GLenum imageTarget = cube ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face) : GLenum(GL_TEXTURE_2D);
        glTexImage2D(imageTarget, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, black);
    }
    glTexParameteri(cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D, GLuint(previous));
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    return texture;
}

SharedGLContextHolder* getSharedOffscreenContext(GLContextBase* screen)
{
    if (!sharedOffscreen)
        sharedOffscreen = new SharedGLContextHolder(std::make_unique<GLContextBase>(screen));
    return sharedOffscreen;
}

void releaseSharedOffscreenContext()
{
    SharedGLContextHolder* holder = sharedOffscreen;
    sharedOffscreen = nullptr;
    NativeObject::unref(holder);
}

} // namespace tolvan
