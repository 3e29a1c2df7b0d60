#pragma once
// The platform's OpenGL ES 2.0 contexts, behind one small interface with two back ends:
// headless (EGL on Mesa's surfaceless platform) and windowed (GDK GL contexts made from the
// realized top-level window). All contexts of a back end share their objects. The runtime
// draws into framebuffers of its own; "presenting" hands a finished texture to whatever shows
// it (the game view when windowed). Main thread only.

#include <cstdint>
#include <memory>

typedef struct _GdkWindow GdkWindow;

namespace tolvan {

class PlatformGLContext {
public:
    virtual ~PlatformGLContext() = default;
    virtual bool makeCurrent() = 0;
    // Compares equal to GLPlatform::currentContext().get() while this context is current.
    virtual const void* handle() const = 0;
};

// Shows the screen's presented frames: a texture name of the shared objects and its size.
// `fence`, when not null, is a GL sync object (GLsync) that signals once the texture is
// complete; the target takes it over and deletes it. Texture 0 shows nothing.
class GLPresentTarget {
public:
    virtual ~GLPresentTarget() = default;
    virtual void presentTexture(uint32_t texture, int32_t width, int32_t height, void* fence) = 0;
    // True while the target shows `texture` or is waiting to show it: it must not be drawn
    // into then.
    virtual bool usesTexture(uint32_t texture) const = 0;
};

class GLPlatform {
public:
    // Whatever context is current on the thread, the runtime's or the host's; it keeps the
    // context alive while held. Null when none is current.
    using ContextHandle = std::shared_ptr<void>;

    virtual ~GLPlatform() = default;

    // Null (logged) when no GLES 2 context can be had.
    static std::unique_ptr<GLPlatform> createHeadless();
    static std::unique_ptr<GLPlatform> createWindowed(GdkWindow* toplevel);

    // The process-wide back end the runtime's contexts come from.
    static void install(std::unique_ptr<GLPlatform> platform);
    static GLPlatform* current();
    static void uninstall();

    // A new context sharing objects with `share` (or, windowed, with every other context).
    // Null (logged) on failure.
    virtual std::unique_ptr<PlatformGLContext> createContext(PlatformGLContext* share) = 0;
    virtual ContextHandle currentContext() = 0;
    // Makes the context of `handle` current; a null handle leaves none current.
    virtual void makeCurrent(const ContextHandle& handle) = 0;
    virtual bool isHeadless() const = 0;

    // The game view registers itself here while it exists.
    void setPresentTarget(GLPresentTarget* target) { target_ = target; }
    GLPresentTarget* presentTarget() const { return target_; }
    // Hands a finished frame over, with the fence that signals its completion (or null when
    // it is complete already). False when nothing can show it (windowed, no view); the
    // fence then stays the caller's.
    bool present(uint32_t texture, int32_t width, int32_t height, void* fence = nullptr);
    // Whether the view shows or waits to show `texture`.
    bool targetUses(uint32_t texture) const { return target_ && target_->usesTexture(texture); }
    // The last frame handed over (headless runs read it back).
    uint32_t presentedTexture() const { return presentedTexture_; }
    int32_t presentedWidth() const { return presentedWidth_; }
    int32_t presentedHeight() const { return presentedHeight_; }

private:
    GLPresentTarget* target_ = nullptr;
    uint32_t presentedTexture_ = 0;
    int32_t presentedWidth_ = 0;
    int32_t presentedHeight_ = 0;
};

} // namespace tolvan
