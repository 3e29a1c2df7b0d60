#include "runtime/graphics/WebGLRenderbuffer.h"

#include "runtime/graphics/GLCalls.h"
#include "runtime/graphics/GLContextBase.h"
#include "runtime/graphics/WebGLBindings.h"

#include <epoxy/gl.h>

namespace tolvan {

WebGLRenderbuffer::~WebGLRenderbuffer()
{
    // Names live in the shared group: deleting needs some runtime context current.
    if (name != 0 && currentGLContext())
        gl::deleteRenderbuffers(name);
}

void WebGLRenderbuffer::ensureJsObject(JSContextRef context) { createJsObject(context, scriptClassRef(webGLRenderbufferScriptClass), this); }

} // namespace tolvan
