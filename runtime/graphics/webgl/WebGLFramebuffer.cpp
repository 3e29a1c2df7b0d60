#include "runtime/graphics/webgl/WebGLFramebuffer.h"

#include "runtime/graphics/gl/GLCalls.h"
#include "runtime/graphics/gl/GLContext.h"
#include "runtime/graphics/gl/GraphicsEnvironment.h"
#include "runtime/graphics/webgl/WebGLBindings.h"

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
    if (madeOnScreen)
        return graphicsEnvironment().screen;
    return glContext ? *glContext : nullptr;
}

void WebGLFramebuffer::ensureJsObject(JSContextRef context)
{
    createJsObject(context, scriptClassRef(webGLFramebufferScriptClass), this);
}

} // namespace tolvan
