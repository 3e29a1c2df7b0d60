#include "runtime/graphics/WebGLFramebuffer.h"

#include "runtime/graphics/GLCalls.h"
#include "runtime/graphics/GLContextBase.h"
#include "runtime/graphics/WebGLBindings.h"

namespace tolvan {

WebGLFramebuffer::~WebGLFramebuffer()
{
    if (name == 0 || !glContext || !*glContext)
        return;
    GLContextBase* previous = currentGLContext();
    (*glContext)->makeContextCurrent();
    gl::deleteFramebuffers(name);
    if (previous)
        previous->makeContextCurrent();
}

void WebGLFramebuffer::ensureJsObject(JSContextRef context)
{
    createJsObject(context, scriptClassRef(webGLFramebufferScriptClass), this);
}

} // namespace tolvan
