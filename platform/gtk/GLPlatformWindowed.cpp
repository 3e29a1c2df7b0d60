// Windowed back end: GDK GL contexts with OpenGL ES, all made from the realized top-level
// window. GDK makes every context of a window share objects with the window's own paint
// context, so the runtime's contexts and the game view's context share textures.
#include "platform/GLPlatform.h"

#include <gdk/gdk.h>

namespace tolvan {
namespace {

class WindowedContext : public PlatformGLContext {
public:
    explicit WindowedContext(GdkGLContext* context) : context_(context) {}
    ~WindowedContext() override
    {
        if (gdk_gl_context_get_current() == context_)
            gdk_gl_context_clear_current();
        g_object_unref(context_);
    }
    bool makeCurrent() override
    {
        gdk_gl_context_make_current(context_);
        return gdk_gl_context_get_current() == context_;
    }
    const void* handle() const override { return context_; }

private:
    GdkGLContext* context_;
};

class WindowedPlatform : public GLPlatform {
public:
    explicit WindowedPlatform(GdkWindow* window) : window_(GDK_WINDOW(g_object_ref(window))) {}
    ~WindowedPlatform() override { g_object_unref(window_); }

    std::unique_ptr<PlatformGLContext> createContext(PlatformGLContext*) override
    {
        GError* error = nullptr;
        GdkGLContext* context = gdk_window_create_gl_context(window_, &error);
        if (context) {
            gdk_gl_context_set_use_es(context, TRUE);
            gdk_gl_context_set_required_version(context, 2, 0);
            if (!gdk_gl_context_realize(context, &error)) {
                g_object_unref(context);
                context = nullptr;
            }
        }
        if (!context) {
            g_printerr("GLPlatform: cannot make a GL context: %s\n", error ? error->message : "unknown error");
            g_clear_error(&error);
            return nullptr;
        }
        if (!gdk_gl_context_get_use_es(context)) {
            // Without GDK_GL=gles set before GTK started, X11 hands out desktop GL.
            g_printerr("GLPlatform: the window gave a desktop GL context, not OpenGL ES\n");
            g_object_unref(context);
            return nullptr;
        }
        return std::make_unique<WindowedContext>(context);
    }

    ContextHandle currentContext() override
    {
        GdkGLContext* context = gdk_gl_context_get_current();
        if (!context)
            return nullptr;
        return ContextHandle(g_object_ref(context), g_object_unref);
    }

    void makeCurrent(const ContextHandle& handle) override
    {
        if (handle)
            gdk_gl_context_make_current(GDK_GL_CONTEXT(handle.get()));
        else
            gdk_gl_context_clear_current();
    }

    bool isHeadless() const override { return false; }

private:
    GdkWindow* window_;
};

} // namespace

std::unique_ptr<GLPlatform> GLPlatform::createWindowed(GdkWindow* toplevel)
{
    if (!toplevel) {
        g_printerr("GLPlatform: no realized window\n");
        return nullptr;
    }
    return std::make_unique<WindowedPlatform>(toplevel);
}

} // namespace tolvan
