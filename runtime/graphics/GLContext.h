#pragma once
// The screen GL context. It renders into a framebuffer of its own, a colour texture and a
// packed depth-stencil renderbuffer sized to the game view in pixels; presenting hands that
// texture to the view, which shows it.

#include "runtime/graphics/GLContextBase.h"

namespace tolvan {

class GLContext : public GLContextBase {
public:
    GLContext();
    ~GLContext() override;

    // The view's layout step: makes the colour and depth-stencil storage on first use, sizes
    // both to `width` x `height` pixels and attaches them to the default framebuffer. The
    // names survive size changes. Call with this context current.
    void layoutFramebuffer(int32_t width, int32_t height);
    void present() override;

    uint32_t colorTexture() const { return colorTexture_; }
    uint32_t depthStencilRenderbuffer() const { return depthStencilRenderbuffer_; }
    int32_t drawableWidth() const { return drawableWidth_; }
    int32_t drawableHeight() const { return drawableHeight_; }

private:
    uint32_t colorTexture_ = 0;
    uint32_t depthStencilRenderbuffer_ = 0;
    int32_t drawableWidth_ = 0;
    int32_t drawableHeight_ = 0;
    bool canDiscard_ = false;
};

} // namespace tolvan
