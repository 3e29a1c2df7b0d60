#include "runtime/graphics/WebGLProgram.h"

#include "runtime/graphics/GLCalls.h"
#include "runtime/graphics/GLContextBase.h"
#include "runtime/graphics/WebGLBindings.h"

#include <epoxy/gl.h>

namespace tolvan {

WebGLProgram::~WebGLProgram()
{
    // Names live in the shared group: deleting needs some runtime context current.
    if (name != 0 && currentGLContext())
        gl::deleteProgram(name);
}

void WebGLProgram::ensureJsObject(JSContextRef context) { createJsObject(context, scriptClassRef(webGLProgramScriptClass), this); }

} // namespace tolvan
