#include "runtime/graphics/gl/GLContext.h"

#include "base/RuntimeLog.h"
#include "platform/GLPlatform.h"
#include "runtime/graphics/gl/GLCalls.h"
#include "runtime/graphics/gl/GLFence.h"

#include <epoxy/gl.h>

namespace tolvan {

GLContext::GLContext() : GLContextBase(nullptr)
{
    if (valid()) {
        canDiscard_ = epoxy_has_gl_extension("GL_EXT_discard_framebuffer");
        canFence_ = GLFence::supported();
    }
}

GLContext::~GLContext()
{
    if (!valid())
        return;
    if (GLPlatform* platform = GLPlatform::current()) {
        auto showing = [platform](uint32_t texture) {
            return texture && (platform->presentedTexture() == texture || platform->targetUses(texture));
        };
        bool shown = showing(colorTexture_) || showing(shown_.texture);
        for (const DisplayCopy& copy : displayCopies_)
            shown = shown || showing(copy.texture);
        if (shown)
            platform->present(0, 0, 0); // the view must not show a texture that is gone
    }
    withOwnContext([this] {
        frameInFlight_.reset();
        if (colorTexture_)
            gl::deleteTextures(colorTexture_);
        if (shown_.texture)
            gl::deleteTextures(shown_.texture);
        for (const DisplayCopy& copy : displayCopies_)
            if (copy.texture)
                gl::deleteTextures(copy.texture);
        if (depthStencilRenderbuffer_)
            gl::deleteRenderbuffers(depthStencilRenderbuffer_);
    });
    colorTexture_ = 0;
    shown_ = {};
    displayCopies_ = {};
    lastDisplayTexture_ = 0;
    depthStencilRenderbuffer_ = 0;
}

uint32_t GLContext::displayTexture() const
{
    GLPlatform* platform = GLPlatform::current();
    return platform && !platform->isHeadless() ? lastDisplayTexture_ : shown_.texture;
}

bool GLContext::readDisplayedFrame(std::vector<uint8_t>& pixels, int32_t& width, int32_t& height)
{
    const uint32_t texture = displayTexture();
    if (!valid() || texture == 0 || presentedWidth_ <= 0 || presentedHeight_ <= 0)
        return false;
    makeContextCurrent();
    width = presentedWidth_;
    height = presentedHeight_;
    pixels.assign(size_t(width) * size_t(height) * 4, 0);
    // Raw calls with every binding put back, so the state cache stays true.
    GLint framebuffer = 0, packAlignment = 4;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    GLuint reader = 0;
    glGenFramebuffers(1, &reader);
    glBindFramebuffer(GL_FRAMEBUFFER, reader);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(framebuffer));
    glDeleteFramebuffers(1, &reader);
    return true;
}

void GLContext::allocateColorTexture(uint32_t texture, int32_t width, int32_t height)
{
    // The script's own binding on the active unit is put back: WebGL state must not change
    // under the script's feet.
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, GLuint(previous));
}

GLContext::DisplayCopy& GLContext::freeDisplayCopy()
{
    GLPlatform* platform = GLPlatform::current();
    for (DisplayCopy& copy : displayCopies_) {
        if (copy.texture == 0 || !platform || !platform->targetUses(copy.texture))
            return copy;
    }
    // The view holds at most two: not reached.
    return displayCopies_[0];
}

void GLContext::copyToDisplayTexture(DisplayCopy& copy)
{
    // Raw calls with every binding put back, so the state cache stays true.
    GLint framebuffer = 0, texture = 0, activeUnit = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &activeUnit);
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    if (copy.texture == 0)
        glGenTextures(1, &copy.texture);
    glBindFramebuffer(GL_FRAMEBUFFER, getDefaultFramebuffer());
    glBindTexture(GL_TEXTURE_2D, copy.texture);
    if (copy.width != drawableWidth_ || copy.height != drawableHeight_) {
        glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 0, 0, drawableWidth_, drawableHeight_, 0);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        copy.width = drawableWidth_;
        copy.height = drawableHeight_;
    } else {
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, drawableWidth_, drawableHeight_);
    }
    glBindTexture(GL_TEXTURE_2D, GLuint(texture));
    glActiveTexture(GLenum(activeUnit));
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(framebuffer));
}

void GLContext::layoutFramebuffer(int32_t width, int32_t height)
{
    if (!valid())
        return;
    gl::bindFramebuffer(GL_FRAMEBUFFER, getDefaultFramebuffer());
    if (colorTexture_ == 0) {
        colorTexture_ = gl::genTextures();
        if (colorTexture_ == 0)
            runtimeLog(LogLevel::Error, "create color buffer failed");
        depthStencilRenderbuffer_ = gl::genRenderbuffers();
        if (depthStencilRenderbuffer_ == 0)
            runtimeLog(LogLevel::Error, "create depth buffer failed");
    }

    if (colorTexture_ == 0 || width < 1 || height < 1 || width > maxTextureSize || height > maxTextureSize) {
        runtimeLog(LogLevel::Error, "set render buffer failed");
    } else {
        // The colour storage is a texture.
        allocateColorTexture(colorTexture_, width, height);
        gl::framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colorTexture_, 0);
        drawableWidth_ = width;
        drawableHeight_ = height;
        // New storage holds nothing defined.
        changed_ = true;
        hasContent_ = true;
    }

    gl::bindRenderbuffer(GL_RENDERBUFFER, depthStencilRenderbuffer_);
    gl::renderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8_OES, drawableWidth_, drawableHeight_);
    gl::framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthStencilRenderbuffer_);
    gl::framebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthStencilRenderbuffer_);

    const uint32_t status = gl::checkFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE)
        runtimeLog(LogLevel::Error, "Failed to make complete framebuffer object 0x%X", status);
}

void GLContext::present()
{
    if (!valid())
        return;
    changed_ = false;
    hasContent_ = hasContent_ || drawn;
    ++presentCount_;
    if (canDiscard_) {
        const GLenum attachment = GL_DEPTH_ATTACHMENT;
        glDiscardFramebufferEXT(GL_FRAMEBUFFER, 1, &attachment);
    }
    presentedWidth_ = drawableWidth_;
    presentedHeight_ = drawableHeight_;
    GLPlatform* platform = GLPlatform::current();
    if (platform && !platform->isHeadless()) {
        presentWindowed();
        return;
    }
    presentHeadless(platform);
    if (!platform || !platform->present(colorTexture_, drawableWidth_, drawableHeight_))
        runtimeLog(LogLevel::Debug, "GLContext: swap buffer failed");
    swapColorTextures();
}

void GLContext::swapColorTextures()
{
    if (colorTexture_ == 0 || drawableWidth_ < 1 || drawableHeight_ < 1)
        return;
    const DisplayCopy presented{colorTexture_, drawableWidth_, drawableHeight_};
    const bool presentedHasContent = hasContent_;
    if (shown_.texture == 0)
        shown_.texture = gl::genTextures();
    colorTexture_ = shown_.texture;
    hasContent_ = shownHasContent_;
    if (shown_.width != drawableWidth_ || shown_.height != drawableHeight_) {
        allocateColorTexture(colorTexture_, drawableWidth_, drawableHeight_);
        // New storage holds nothing defined.
        hasContent_ = true;
    }
    shown_ = presented;
    shownHasContent_ = presentedHasContent;
    // Raw calls with the binding put back, so the state cache stays true.
    GLint framebuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, getDefaultFramebuffer());
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colorTexture_, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(framebuffer));
}

void GLContext::presentHeadless(GLPlatform* platform)
{
    // A view of another context samples the colour texture as soon as it has it: complete it.
    if (!canFence_ || (platform && platform->presentTarget())) {
        frameInFlight_.reset();
        glFinish();
        return;
    }
    // Every read-back of the colour texture (screenshot, readPixels, toDataURL) happens in this
    // context, where GL orders it after the drawing: nothing has to wait for this frame. Waiting
    // for the one before keeps the driver at most one frame behind, and lets the next frame's
    // scripts run while it rasterises this one.
    GLFence next = GLFence::place();
    frameInFlight_.wait();
    frameInFlight_ = std::move(next);
    if (!frameInFlight_)
        glFinish();
}

void GLContext::presentWindowed()
{
    GLPlatform* platform = GLPlatform::current();
    // The frame loop clears the screen for the next frame while the window may still show
    // this one: the window gets a copy.
    if (colorTexture_ && drawableWidth_ > 0 && drawableHeight_ > 0) {
        DisplayCopy& copy = freeDisplayCopy();
        copyToDisplayTexture(copy);
        lastDisplayTexture_ = copy.texture;
    }
    // The view samples the copy from its own context, so it must be complete there first: a
    // fence says when, and the flush starts the work without waiting for it.
    GLsync fence = canFence_ ? glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0) : nullptr;
    if (fence)
        glFlush();
    else
        glFinish();
    if (!platform->present(lastDisplayTexture_, drawableWidth_, drawableHeight_, fence)) {
        if (fence)
            glDeleteSync(fence);
        runtimeLog(LogLevel::Debug, "GLContext: swap buffer failed");
    }
}

} // namespace tolvan
