#include "runtime/graphics/webgl/WebGLProgram.h"

#include "runtime/graphics/gl/GLCalls.h"
#include "runtime/graphics/gl/GLContextBase.h"
#include "runtime/graphics/webgl/WebGLBindings.h"

#include <epoxy/gl.h>

#include <algorithm>

namespace tolvan {

WebGLProgram::~WebGLProgram()
{
    // Names live in the shared group: deleting needs some runtime context current.
    if (name != 0 && currentGLContext())
        gl::deleteProgram(name);
}

void WebGLProgram::readAttributeLocations()
{
    GLint status = 0;
    gl::getProgramiv(name, GL_LINK_STATUS, &status);
    linked = status == GL_TRUE;
    if (!linked)
        return;
    attributeLocations.clear();
    GLint count = 0;
    gl::getProgramiv(name, GL_ACTIVE_ATTRIBUTES, &count);
    for (GLint i = 0; i < count; ++i) {
        gl::ActiveInfo info;
        if (!gl::getActiveAttrib(name, uint32_t(i), info))
            continue;
        const int32_t location = gl::getAttribLocation(name, info.name.c_str());
        if (location < 0)
            continue;
        const int32_t columns = info.type == GL_FLOAT_MAT4 ? 4 : info.type == GL_FLOAT_MAT3 ? 3
            : info.type == GL_FLOAT_MAT2                    ? 2
                                                            : 1;
        for (int32_t column = 0; column < columns * std::max(info.size, 1); ++column)
            attributeLocations.push_back(uint32_t(location + column));
    }
}

void WebGLProgram::ensureJsObject(JSContextRef context) { createJsObject(context, scriptClassRef(webGLProgramScriptClass), this); }

} // namespace tolvan
