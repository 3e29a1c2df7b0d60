#include "runtime/graphics/WebGLBuffer.h"

#include "runtime/graphics/GLCalls.h"
#include "runtime/graphics/GLContextBase.h"
#include "runtime/graphics/WebGLBindings.h"

#include <epoxy/gl.h>

namespace tolvan {

WebGLBuffer::~WebGLBuffer()
{
    // Names live in the shared group: deleting needs some runtime context current.
    if (name != 0 && currentGLContext())
        gl::deleteBuffers(name);
}

void WebGLBuffer::ensureJsObject(JSContextRef context) { createJsObject(context, scriptClassRef(webGLBufferScriptClass), this); }

} // namespace tolvan
