#pragma once
// The screen GL context. It renders into a framebuffer of its own, a colour texture and a
// packed depth-stencil renderbuffer sized to the game view in pixels; presenting hands the
// frame to the view, which shows it. A window may redraw the view at any time, also while the
// next frame is being drawn, so in a window the presented frame is a copy of its own.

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
    // The texture the view shows: the colour texture headless, the copy in a window.
    uint32_t displayTexture() const;
    uint32_t depthStencilRenderbuffer() const { return depthStencilRenderbuffer_; }
    int32_t drawableWidth() const { return drawableWidth_; }
    int32_t drawableHeight() const { return drawableHeight_; }

private:
    void copyToDisplayTexture();

    uint32_t colorTexture_ = 0;
    uint32_t displayTexture_ = 0;
    int32_t displayWidth_ = 0;
    int32_t displayHeight_ = 0;
    uint32_t depthStencilRenderbuffer_ = 0;
    int32_t drawableWidth_ = 0;
    int32_t drawableHeight_ = 0;
    bool canDiscard_ = false;
};

} // namespace tolvan
