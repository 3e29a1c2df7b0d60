#pragma once
// A GL context of the runtime: one platform OpenGL ES 2.0 context with a default framebuffer,
// a stencil renderbuffer and its own GLStateCache. Made without a share context it is the
// screen context (see GLContext); every other context shares the screen's objects. Exactly one
// context and one state cache are current at a time. Main thread only.

#include "runtime/graphics/gl/GLStateCache.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace tolvan {

class DrawingBuffer;
class DrawingContext;
class PlatformGLContext;
class SharedGLContextHolder;

class GLContextBase {
public:
    // Needs an installed GL platform. A context the platform cannot make is not valid() and
    // makes no GL calls.
    explicit GLContextBase(GLContextBase* share);
    virtual ~GLContextBase();
    GLContextBase(const GLContextBase&) = delete;
    GLContextBase& operator=(const GLContextBase&) = delete;

    virtual void present() {}

    // The only way contexts become current. Switching away from an offscreen context first
    // finishes its work, so that other contexts see its results complete.
    void makeContextCurrent();
    uint32_t getDefaultFramebuffer() const { return defaultFramebuffer_; }
    uint32_t getStencilRenderbuffer();
    void setViewportSize(int32_t width, int32_t height);
    // Gives the stencil renderbuffer storage of this size and attaches it to the bound framebuffer.
    void resizeStencilBuffer(int32_t width, int32_t height);
    // Puts the owner's viewport and scissor into GL in the form that fits the bound framebuffer:
    // scaled to screen pixels on the screen's own framebuffer, unchanged elsewhere.
    void applyViewportAndScissor(bool force);
    // The screen shows `texture` (top row first for a 2D canvas) instead of its own drawing.
    void attachDrawingBuffer(uint32_t texture, bool topRowFirst = false);
    // The screen shows its own drawing again.
    void detachDrawingBuffer();
    // Once per frame, from the frame loop after the timers.
    void presentFrame();
    // A 1 x 1 opaque black texture of `target` (TEXTURE_2D or TEXTURE_CUBE_MAP), made in this
    // context on first use: what a WebGL draw samples in place of a texture it may not sample.
    // Call with this context current.
    uint32_t opaqueBlackTexture(uint32_t target);

    bool valid() const { return platformContext_ != nullptr; }
    bool isScreen() const { return isScreen_; }
    GLStateCache& stateCache() { return *stateCache_; }
    PlatformGLContext* platformContext() const { return platformContext_.get(); }
    DrawingBuffer* drawingBuffer() const { return drawingBuffer_.get(); }
    bool viewportDirty() const { return viewportDirty_; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }

    // What is built once for this context and shared by everything that draws with it (the
    // vector renderer's programs), under a key of the builder's choosing. Released with this
    // context current, before the context goes.
    std::shared_ptr<void>& sharedResource(const std::string& key) { return sharedResources_[key]; }

    int32_t maxTextureSize = 0;
    // The canvas or WebGL context drawing with this context now; not owned.
    DrawingContext* owner = nullptr;
    // Screen context only: a WebGL clear or draw reached it in this frame.
    bool drawn = false;

protected:
    // Runs `work` with this context's platform context current, without changing which runtime
    // context is current: names that are not shared (framebuffers) must be deleted in the
    // context that made them.
    void withOwnContext(const std::function<void()>& work);

    uint32_t defaultFramebuffer_ = 0;
    uint32_t stencilRenderbuffer_ = 0;
    // opaqueBlackTexture's, for TEXTURE_2D and TEXTURE_CUBE_MAP.
    uint32_t blackTextures_[2] = {0, 0};

private:
    std::unique_ptr<PlatformGLContext> platformContext_;
    std::unique_ptr<GLStateCache> stateCache_;
    std::unique_ptr<DrawingBuffer> drawingBuffer_;
    std::map<std::string, std::shared_ptr<void>> sharedResources_;
    bool isScreen_ = false;
    bool viewportScaled_ = false;
    bool scissorScaled_ = false;
    int32_t width_ = 0;
    int32_t height_ = 0;
    bool viewportDirty_ = false;
};

// The context made current last; null when none.
GLContextBase* currentGLContext();

// Draw calls since the last latch, and the figure latched by the last presentFrame that drew.
int32_t drawCallCount();
int32_t lastFrameDrawCalls();
void addDrawCall();
void resetDrawCallCounts();

// The process-wide offscreen context shared by every 2D canvas that does not draw on the
// screen, made on first use sharing `screen`'s objects. The slot keeps one reference.
SharedGLContextHolder* getSharedOffscreenContext(GLContextBase* screen);
// The stop sequence drops the slot's reference and empties it.
void releaseSharedOffscreenContext();

} // namespace tolvan
