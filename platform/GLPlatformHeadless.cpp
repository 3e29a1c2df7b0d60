// Headless back end: EGL on Mesa's surfaceless platform. Contexts are made current without a
// surface; every drawing goes to framebuffer objects.
#include "platform/GLPlatform.h"

#include <glib.h>

#include <dlfcn.h>
#include <epoxy/egl.h>

namespace tolvan {
namespace {

class HeadlessContext : public PlatformGLContext {
public:
    HeadlessContext(EGLDisplay display, EGLContext context) : display_(display), context_(context) {}
    ~HeadlessContext() override
    {
        if (eglGetCurrentContext() == context_)
            eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display_, context_);
    }
    bool makeCurrent() override
    {
        return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE;
    }
    const void* handle() const override { return context_; }
    EGLContext context() const { return context_; }

private:
    EGLDisplay display_;
    EGLContext context_;
};

struct LibraryCloser {
    void operator()(void* handle) const { dlclose(handle); }
};
using LibraryHandle = std::unique_ptr<void, LibraryCloser>;

// libepoxy resolves each GL function on its first call and first asks whether a GLX context is
// current. While libGL is not loaded that probe searches the library path for it again on
// every function (a failed dlopen: the loader cache mapped and unmapped, the unmapping a TLB
// shootdown across every thread of the process), well over a hundred times before the first
// frame. Loaded once, the probe finds it at once; without it nothing changes.
LibraryHandle keepGLXProbeLoaded() { return LibraryHandle(dlopen("libGL.so.1", RTLD_LAZY | RTLD_LOCAL)); }

class HeadlessPlatform : public GLPlatform {
public:
    HeadlessPlatform(EGLDisplay display, EGLConfig config, LibraryHandle glx)
        : display_(display), config_(config), glx_(std::move(glx))
    {
    }
    ~HeadlessPlatform() override
    {
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglTerminate(display_);
        eglReleaseThread();
    }

    std::unique_ptr<PlatformGLContext> createContext(PlatformGLContext* share) override
    {
        const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
        EGLContext shared = share ? static_cast<HeadlessContext*>(share)->context() : EGL_NO_CONTEXT;
        eglBindAPI(EGL_OPENGL_ES_API);
        EGLContext context = eglCreateContext(display_, config_, shared, attributes);
        if (context == EGL_NO_CONTEXT) {
            g_printerr("GLPlatform: eglCreateContext failed: 0x%X\n", eglGetError());
            return nullptr;
        }
        return std::make_unique<HeadlessContext>(display_, context);
    }

    ContextHandle currentContext() override
    {
        EGLContext context = eglGetCurrentContext();
        if (context == EGL_NO_CONTEXT)
            return nullptr;
        // EGL contexts are not counted; the handle only names it.
        return ContextHandle(context, [](void*) {});
    }

    void makeCurrent(const ContextHandle& handle) override
    {
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE,
                       handle ? static_cast<EGLContext>(handle.get()) : EGL_NO_CONTEXT);
    }

    bool isHeadless() const override { return true; }

private:
    EGLDisplay display_;
    EGLConfig config_;
    LibraryHandle glx_;
};

} // namespace

std::unique_ptr<GLPlatform> GLPlatform::createHeadless()
{
    LibraryHandle glx = keepGLXProbeLoaded();
    if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless")) {
        g_printerr("GLPlatform: EGL: no surfaceless platform\n");
        return nullptr;
    }
    EGLDisplay display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) {
        g_printerr("GLPlatform: EGL: cannot open the surfaceless display: 0x%X\n", eglGetError());
        return nullptr;
    }
    if (!eglBindAPI(EGL_OPENGL_ES_API)) {
        g_printerr("GLPlatform: EGL: no OpenGL ES\n");
        eglTerminate(display);
        return nullptr;
    }
    EGLConfig config = EGL_NO_CONFIG_KHR;
    if (!epoxy_has_egl_extension(display, "EGL_KHR_no_config_context")) {
        const EGLint wanted[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_SURFACE_TYPE, 0, EGL_NONE};
        EGLint count = 0;
        if (!eglChooseConfig(display, wanted, &config, 1, &count) || count < 1) {
            g_printerr("GLPlatform: EGL: no OpenGL ES 2 configuration\n");
            eglTerminate(display);
            return nullptr;
        }
    }
    return std::make_unique<HeadlessPlatform>(display, config, std::move(glx));
}

} // namespace tolvan
