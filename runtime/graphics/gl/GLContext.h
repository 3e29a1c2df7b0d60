#pragma once
// The screen GL context. It renders into a framebuffer of its own, a colour texture and a
// packed depth-stencil renderbuffer sized to the game view in pixels; presenting hands the
// frame to the view, which shows it. A window may redraw the view at any time, also while the
// next frame is being drawn, so in a window the presented frame is a copy of its own. The copy
// is not waited for: it goes to the view with a fence, and the view shows it once it is done,
// so the next frame's scripts run while the renderer finishes this one. Three copies take
// turns, so one is always free of the view (the one shown, and one waiting for its fence).
// Headless, the frame is read back in this context only, so presenting waits for the frame
// before this one and not for this one: the driver rasterises a frame while the next one's
// scripts run. Headless frames are drawn into two colour textures in turn: the one presented
// last stays as it was while the next frame is cleared and drawn into the other.
// Either way the frame last presented is what a page shows until it presents another one,
// also when it drew once and then leaves its frames alone.

#include "runtime/graphics/gl/GLContextBase.h"
#include "runtime/graphics/gl/GLFence.h"

#include <array>
#include <vector>

namespace tolvan {

class GLPlatform;

class GLContext : public GLContextBase {
public:
    GLContext();
    ~GLContext() override;

    // The view's layout step: makes the colour and depth-stencil storage on first use, sizes
    // both to `width` x `height` pixels and attaches them to the default framebuffer. The
    // names survive size changes. Call with this context current.
    void layoutFramebuffer(int32_t width, int32_t height);
    void present() override;

    // Whether the colour buffer differs from the frame last presented: something was drawn,
    // it was cleared, or it has a new size. The frame loop presents only such frames.
    bool frameChanged() const { return changed_ || drawn; }
    // Whether the colour buffer may hold a drawing (the frame loop clears only then).
    bool hasContent() const { return hasContent_; }
    // The frame loop cleared the colour buffer.
    void markCleared()
    {
        hasContent_ = false;
        changed_ = true;
    }
    // The runtime drew over the frame itself (the splash, the developer panel).
    void markOverlayDrawn()
    {
        hasContent_ = true;
        changed_ = true;
    }

    // Frames presented so far. Headless, every frame before the last one presented is complete
    // in the driver, so storage a frame older than that used may be written again unwaited.
    uint64_t presentCount() const { return presentCount_; }

    // The colour texture drawn into now.
    uint32_t colorTexture() const { return colorTexture_; }
    // The texture last presented: the colour texture shown headless, its copy in a window; 0
    // before the first present.
    uint32_t displayTexture() const;
    // The frame last presented, as the view shows it: RGBA rows, the bottom one first. False
    // (and nothing read) before the first present.
    bool readDisplayedFrame(std::vector<uint8_t>& pixels, int32_t& width, int32_t& height);
    uint32_t depthStencilRenderbuffer() const { return depthStencilRenderbuffer_; }
    int32_t drawableWidth() const { return drawableWidth_; }
    int32_t drawableHeight() const { return drawableHeight_; }

private:
    struct DisplayCopy {
        uint32_t texture = 0;
        int32_t width = 0;
        int32_t height = 0;
    };

    DisplayCopy& freeDisplayCopy();
    void copyToDisplayTexture(DisplayCopy& copy);
    void presentWindowed();
    void presentHeadless(GLPlatform* platform);
    // Headless: the texture just presented is kept as it is, and the next frame is drawn into
    // the other one.
    void swapColorTextures();
    // RGBA storage of this size for a colour texture, with the screen's sampling parameters.
    static void allocateColorTexture(uint32_t texture, int32_t width, int32_t height);

    uint32_t colorTexture_ = 0;
    // Headless: the colour texture presented last (not attached), its size and whether it may
    // hold a drawing.
    DisplayCopy shown_ {};
    bool shownHasContent_ = true;
    // The size of the frame last presented.
    int32_t presentedWidth_ = 0;
    int32_t presentedHeight_ = 0;
    std::array<DisplayCopy, 3> displayCopies_ {};
    uint32_t lastDisplayTexture_ = 0;
    bool canFence_ = false;
    uint64_t presentCount_ = 0;
    // Headless: the presented frame the driver may still be drawing.
    GLFence frameInFlight_;
    bool changed_ = true;
    bool hasContent_ = true;
    uint32_t depthStencilRenderbuffer_ = 0;
    int32_t drawableWidth_ = 0;
    int32_t drawableHeight_ = 0;
    bool canDiscard_ = false;
};

} // namespace tolvan
