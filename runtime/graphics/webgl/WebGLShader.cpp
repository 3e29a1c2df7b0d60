#include "runtime/graphics/webgl/WebGLShader.h"

#include "runtime/graphics/gl/GLCalls.h"
#include "runtime/graphics/gl/GLContextBase.h"
#include "runtime/graphics/webgl/WebGLBindings.h"

#include <epoxy/gl.h>

namespace tolvan {

WebGLShader::~WebGLShader()
{
    // Names live in the shared group: deleting needs some runtime context current.
    if (name != 0 && currentGLContext())
        gl::deleteShader(name);
}

void WebGLShader::ensureJsObject(JSContextRef context) { createJsObject(context, scriptClassRef(webGLShaderScriptClass), this); }

} // namespace tolvan
