#include "runtime/graphics/webgl/WebGLRenderbuffer.h"

#include "runtime/graphics/gl/GLCalls.h"
#include "runtime/graphics/gl/GLContextBase.h"
#include "runtime/graphics/webgl/WebGLBindings.h"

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
