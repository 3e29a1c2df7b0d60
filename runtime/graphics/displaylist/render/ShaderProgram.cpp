/*
 * Builds a GL program from two shader texts and later fills its uniforms. The constructor
 * compiles, fixes the attribute locations, links, and then lists the active attributes and
 * uniforms; setUniforms walks that list, so GL is not asked for names or locations while drawing.
 * The GL name is stored only after a successful link, which is what valid() tests. Uniforms go to
 * whichever program is current, so the caller must make this one current before setUniforms.
 */
#include "runtime/graphics/displaylist/render/ShaderProgram.h"

#include "base/RuntimeLog.h"
#include "runtime/graphics/displaylist/FilterRecord.h"
#include "runtime/graphics/gl/GLCalls.h"

#include <epoxy/gl.h>

namespace tolvan {

namespace {

uint32_t compile(uint32_t type, const std::string& source)
{
    std::string failure;
    const uint32_t shader = gl::buildShader(type, source.c_str(), failure);
    // One text for both kinds, as the game's developers know it from their own tools.
    if (!shader)
        runtimeLog(LogLevel::Error, "%s%s", "ERROR::SHADER::VERTEX::COMPILATION_FAILED: msg: ", failure.c_str());
    return shader;
}

// Floats per element of the uniform types a filter can fill; 0 for the others.
int32_t componentsOf(uint32_t type)
{
    // Multiplied by the element count to get the floats a uniform needs: a vec4 array of 3 asks
    // for 4 * 3 = 12. setFloats must handle the same types as this switch.
    switch (type) {
    case GL_FLOAT: return 1;
    case GL_FLOAT_VEC2: return 2;
    case GL_FLOAT_VEC3: return 3;
    case GL_FLOAT_VEC4: return 4;
    case GL_FLOAT_MAT3: return 9;
    case GL_FLOAT_MAT4: return 16;
    default: return 0;
    }
}

void setFloats(const ShaderProgram::Uniform& u, const float* v)
{
    switch (u.type) {
    case GL_FLOAT: glUniform1fv(u.location, u.size, v); break;
    case GL_FLOAT_VEC2: glUniform2fv(u.location, u.size, v); break;
    case GL_FLOAT_VEC3: glUniform3fv(u.location, u.size, v); break;
    case GL_FLOAT_VEC4: glUniform4fv(u.location, u.size, v); break;
    // Matrices go up untransposed, so each run of three or four floats is one column.
    case GL_FLOAT_MAT3: glUniformMatrix3fv(u.location, u.size, GL_FALSE, v); break;
    case GL_FLOAT_MAT4: glUniformMatrix4fv(u.location, u.size, GL_FALSE, v); break;
    default: break;
    }
}

} // namespace

ShaderProgram::ShaderProgram(const std::string& vertexSource, const std::string& fragmentSource)
{
    // Both are compiled before either is checked, so one attempt logs the errors of both texts.
    vertex_ = compile(GL_VERTEX_SHADER, vertexSource);
    fragment_ = compile(GL_FRAGMENT_SHADER, fragmentSource);
    if (!vertex_ || !fragment_)
        return;
    const uint32_t program = gl::createProgram();
    if (!program)
        return;
    gl::attachShader(program, vertex_);
    gl::attachShader(program, fragment_);
    // Locations bound here take effect at the next link, so this must come before linkProgram.
    gl::bindAttribLocation(program, kPositionLocation, "aVertexPosition");
    gl::bindAttribLocation(program, kTextureLocation, "aTextureCoord");
    gl::bindAttribLocation(program, kAlphaLocation, "aColor");
    gl::linkProgram(program);
    int32_t linked = 0;
    gl::getProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        runtimeLog(LogLevel::Error, "%s%s", "ERROR::SHADER::PROGRAM::LINKING_FAILED", gl::getProgramInfoLog(program).c_str());
        gl::deleteProgram(program);
        return;
    }
    program_ = program;
    int32_t count = 0;
    gl::getProgramiv(program_, GL_ACTIVE_ATTRIBUTES, &count);
    for (int32_t i = 0; i < count; ++i) {
        gl::ActiveInfo info;
        if (gl::getActiveAttrib(program_, uint32_t(i), info))
            attributes_.push_back(info.name);
    }
    count = 0;
    gl::getProgramiv(program_, GL_ACTIVE_UNIFORMS, &count);
    for (int32_t i = 0; i < count; ++i) {
        gl::ActiveInfo info;
        if (!gl::getActiveUniform(program_, uint32_t(i), info))
            continue;
        // Asked with the name as GL reported it; the "[0]" is cut only from the copy that is
        // stored.
        const int32_t location = gl::getUniformLocation(program_, info.name.c_str());
        std::string name = info.name;
        // Arrays are reported by their first element; filters name the whole array.
        if (name.size() > 3 && name.compare(name.size() - 3, 3, "[0]") == 0)
            name.resize(name.size() - 3);
        uniforms_.push_back({name, info.size, info.type, location});
    }
}

ShaderProgram::~ShaderProgram()
{
    if (program_)
        gl::deleteProgram(program_);
    if (vertex_)
        gl::deleteShader(vertex_);
    if (fragment_)
        gl::deleteShader(fragment_);
}

void ShaderProgram::setUniforms(const FilterRecord* filter, float viewportWidth, float viewportHeight,
                                float textureWidth, float textureHeight) const
{
    for (const Uniform& u : uniforms_) {
        // For 800 x 600 this is (400, -300): dividing (800, 600) by it and adding (-1, 1) gives
        // (1, -1), the bottom-right corner of clip space.
        if (u.name == "projectionVector") {
            glUniform2f(u.location, viewportWidth * 0.5f, viewportHeight * -0.5f);
        } else if (u.name == "uTextureSize") {
            glUniform2f(u.location, textureWidth, textureHeight);
        } else if (u.name == "uSampler") {
            gl::uniform1i(u.location, 0);
        } else if (filter) {
            auto found = filter->uniformNames.find(u.name);
            if (found == filter->uniformNames.end()) {
                runtimeLog(LogLevel::Warning, "%s%s", "filter custom: uniform not defined: ", u.name.c_str());
                // The uniform keeps the value last set in this program, and the warning comes
                // again on every call.
                continue;
            }
            // A value block shorter than the declared uniform is never read past.
            if (const float* values = filter->uniformValues(found->second, componentsOf(u.type) * u.size))
                setFloats(u, values);
        }
    }
}

} // namespace tolvan
