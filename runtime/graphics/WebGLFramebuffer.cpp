/*
 * Deletes a framebuffer name in the GL context that made it, then makes the previously current
 * context current again.
 */
#include "runtime/graphics/WebGLFramebuffer.h"

#include "runtime/graphics/GLCalls.h"
#include "runtime/graphics/GLContext.h"
#include "runtime/graphics/GraphicsEnvironment.h"
#include "runtime/graphics/WebGLBindings.h"

namespace tolvan {

WebGLFramebuffer::~WebGLFramebuffer()
{
    GLContextBase* made = maker();
    if (name == 0 || !made)
        return;
    GLContextBase* previous = currentGLContext();
    made->makeContextCurrent();
    gl::deleteFramebuffers(name);
    if (previous)
        previous->makeContextCurrent();
}

GLContextBase* WebGLFramebuffer::maker() const
{
    // The screen's context is looked up afresh, others through the shared link. Null makes the
    // destructor skip the GL delete.
    if (madeOnScreen)
        return graphicsEnvironment().screen;
    return glContext ? *glContext : nullptr;
}

void WebGLFramebuffer::ensureJsObject(JSContextRef context)
{
    createJsObject(context, scriptClassRef(webGLFramebufferScriptClass), this);
}

} // namespace tolvan
