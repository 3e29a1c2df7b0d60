// WebGL queries and extensions.
#include "runtime/graphics/WebGLRenderingContext.h"

#include "runtime/core/RuntimeLog.h"
#include "runtime/graphics/ExtensionRegistry.h"
#include "runtime/graphics/FramebufferScope.h"
#include "runtime/graphics/GLCalls.h"
#include "runtime/graphics/GLContextBase.h"
#include "runtime/graphics/WebGLBuffer.h"
#include "runtime/graphics/WebGLExtension.h"
#include "runtime/graphics/WebGLFramebuffer.h"
#include "runtime/graphics/WebGLProgram.h"
#include "runtime/graphics/WebGLRenderbuffer.h"
#include "runtime/graphics/WebGLShader.h"
#include "runtime/graphics/WebGLTexture.h"

#include <epoxy/gl.h>

namespace tolvan {

// Creates the registry on the first request and keeps it for later ones. getExtension and
// getSupportedExtensions both come through here, which is why neither calls ensureCurrent itself.
ExtensionRegistry& WebGLRenderingContext::extensionRegistry()
{
    ensureCurrent();
    if (!extensions_)
        extensions_ = std::make_unique<ExtensionRegistry>();
    return *extensions_;
}

// A successful call makes a new WebGLExtension, so asking twice for one name gives two distinct
// objects. An id without a case of its own is logged and gives null, so a newly supported
// extension needs a case here as well.
WebGLExtension* WebGLRenderingContext::getExtension(const std::string& name)
{
    const int32_t id = extensionRegistry().idOf(name);
    switch (id) {
    case ExtensionRegistry::StandardDerivatives:
    case ExtensionRegistry::TextureFloat:
    case ExtensionRegistry::CompressedTextureETC1:
    case ExtensionRegistry::CompressedTexturePVRTC: return new WebGLExtension(this, id);
    default:
        runtimeLog(LogLevel::Warning, "WebGLRenderingContextBase::getExtension %s not implemented!", name.c_str());
        return nullptr;
    }
}

const std::vector<std::string>& WebGLRenderingContext::getSupportedExtensions()
{
    return extensionRegistry().supported();
}

// Errors recorded by synthesizeError are reported before GL's own, and reading one clears it. With
// INVALID_ENUM pending here and another error waiting in GL, the first call returns INVALID_ENUM
// and the second returns GL's.
uint32_t WebGLRenderingContext::getError()
{
    ensureCurrent();
    if (pendingError_) {
        const uint32_t error = pendingError_;
        pendingError_ = 0;
        return error;
    }
    return gl::getError();
}

// Answers come from GL, from the GL context's state cache or from this object's own fields,
// depending on the case. The case also fixes the script type of the answer, so moving a pname to
// another group changes what scripts receive.
ScriptValue WebGLRenderingContext::getParameter(uint32_t pname)
{
    ensureCurrent();
    switch (pname) {
    case GL_VENDOR:
    case GL_RENDERER:
    case GL_SHADING_LANGUAGE_VERSION: {
        // glGetString returns null when it fails, so the text falls back to an empty one instead
        // of passing null on.
        const auto* text = reinterpret_cast<const char*>(glGetString(pname));
        return ScriptValue::makeStringCopy(text ? text : "");
    }
    case GL_VERSION: {
        const auto* text = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        // WebGL requires this string to begin with "WebGL 1.0", so GL's own version goes in the
        // brackets: "OpenGL ES 3.0" becomes "WebGL 1.0 (OpenGL ES 3.0)".
        return ScriptValue::makeStringCopy(std::string("WebGL 1.0 (") + (text ? text : "") + ")");
    }
    case GL_CULL_FACE:
    case GL_DEPTH_TEST:
    case GL_DEPTH_WRITEMASK:
    case GL_STENCIL_TEST:
    case GL_DITHER:
    case GL_BLEND:
    case GL_SCISSOR_TEST:
    case GL_POLYGON_OFFSET_FILL:
    case GL_SAMPLE_COVERAGE_INVERT:
    case GL_UNPACK_FLIP_Y_WEBGL:
    case GL_UNPACK_PREMULTIPLY_ALPHA_WEBGL: {
        GLboolean value = GL_FALSE;
        glGetBooleanv(pname, &value);
        return ScriptValue::makeBool(value != GL_FALSE);
    }
    case GL_CULL_FACE_MODE:
    case GL_FRONT_FACE:
    case GL_DEPTH_FUNC:
    case GL_STENCIL_FUNC:
    case GL_STENCIL_VALUE_MASK:
    case GL_STENCIL_FAIL:
    case GL_STENCIL_PASS_DEPTH_FAIL:
    case GL_STENCIL_PASS_DEPTH_PASS:
    case GL_STENCIL_WRITEMASK:
    case GL_BLEND_EQUATION_RGB:
    case GL_BLEND_EQUATION_ALPHA:
    case GL_BLEND_SRC_RGB:
    case GL_BLEND_DST_RGB:
    case GL_BLEND_SRC_ALPHA:
    case GL_BLEND_DST_ALPHA:
    case GL_GENERATE_MIPMAP_HINT:
    case GL_STENCIL_BACK_FUNC:
    case GL_STENCIL_BACK_FAIL:
    case GL_STENCIL_BACK_PASS_DEPTH_FAIL:
    case GL_STENCIL_BACK_PASS_DEPTH_PASS:
    case GL_STENCIL_BACK_VALUE_MASK:
    case GL_STENCIL_BACK_WRITEMASK:
    case GL_UNPACK_COLORSPACE_CONVERSION_WEBGL: {
        // GL hands these enums and bit masks back as signed integers, and the cast makes them
        // unsigned for the script: a mask read as -1 arrives as 4294967295.
        GLint value = 0;
        glGetIntegerv(pname, &value);
        return ScriptValue::makeNumberFromUInt(uint32_t(value));
    }
    case GL_STENCIL_CLEAR_VALUE:
    case GL_STENCIL_REF:
    case GL_STENCIL_BACK_REF:
    case GL_UNPACK_ALIGNMENT:
    case GL_PACK_ALIGNMENT:
    case GL_SUBPIXEL_BITS:
    case GL_RED_BITS:
    case GL_GREEN_BITS:
    case GL_BLUE_BITS:
    case GL_ALPHA_BITS:
    case GL_DEPTH_BITS:
    case GL_STENCIL_BITS:
    case GL_SAMPLE_BUFFERS:
    case GL_SAMPLES:
    case GL_ACTIVE_TEXTURE:
    case GL_MAX_RENDERBUFFER_SIZE:
    case GL_MAX_CUBE_MAP_TEXTURE_SIZE:
    case GL_MAX_VERTEX_ATTRIBS:
    case GL_MAX_TEXTURE_IMAGE_UNITS:
    case GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS:
    case GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS:
    case GL_MAX_VERTEX_UNIFORM_VECTORS:
    case GL_MAX_VARYING_VECTORS:
    case GL_MAX_FRAGMENT_UNIFORM_VECTORS: {
        // These stay signed, because a stencil reference or clear value is a signed integer in GL.
        GLint value = 0;
        glGetIntegerv(pname, &value);
        return ScriptValue::makeNumberFromInt(value);
    }
    // The pair readPixels takes, so a script that asks reads with what is accepted.
    case GL_IMPLEMENTATION_COLOR_READ_TYPE: return ScriptValue::makeNumberFromUInt(implementationReadPair().type);
    case GL_IMPLEMENTATION_COLOR_READ_FORMAT: return ScriptValue::makeNumberFromUInt(implementationReadPair().format);
    case GL_MAX_TEXTURE_SIZE: return ScriptValue::makeNumberFromInt(maxTextureSize_);
    case GL_LINE_WIDTH:
    case GL_DEPTH_CLEAR_VALUE:
    case GL_POLYGON_OFFSET_FACTOR:
    case GL_POLYGON_OFFSET_UNITS:
    case GL_SAMPLE_COVERAGE_VALUE: {
        GLfloat value = 0;
        glGetFloatv(pname, &value);
        return ScriptValue::makeNumberFromFloat(value);
    }
    case GL_DEPTH_RANGE:
    case GL_ALIASED_POINT_SIZE_RANGE:
    case GL_ALIASED_LINE_WIDTH_RANGE: {
        GLfloat values[2] = {0, 0};
        glGetFloatv(pname, values);
        return ScriptValue::makeFloat32Array(values, 2);
    }
    case GL_COLOR_CLEAR_VALUE:
    case GL_BLEND_COLOR: {
        GLfloat values[4] = {0, 0, 0, 0};
        glGetFloatv(pname, values);
        return ScriptValue::makeFloat32Array(values, 4);
    }
    case GL_COMPRESSED_TEXTURE_FORMATS: return ScriptValue::makeFloat32Array(nullptr, 0);
    case GL_VIEWPORT: {
        // Read from the state cache, so GL is not queried; the fields are copied in GL's own order
        // of x, y, width, height.
        const GLBox& box = glContext_->stateCache().viewportBox;
        const int32_t values[4] = {box.x, box.y, box.width, box.height};
        return ScriptValue::makeInt32Array(values, 4);
    }
    case GL_SCISSOR_BOX: {
        GLint values[4] = {0, 0, 0, 0};
        glGetIntegerv(pname, values);
        return ScriptValue::makeInt32Array(values, 4);
    }
    case GL_MAX_VIEWPORT_DIMS: {
        GLint values[2] = {0, 0};
        glGetIntegerv(pname, values);
        return ScriptValue::makeInt32Array(values, 2);
    }
    // The binding queries answer with the object this context holds, not with GL's numeric name,
    // because scripts deal in objects. bindBuffer and useProgram keep the buffer and program
    // members up to date.
    case GL_ARRAY_BUFFER_BINDING: return ScriptValue::makeObject(arrayBuffer_);
    case GL_ELEMENT_ARRAY_BUFFER_BINDING: return ScriptValue::makeObject(elementArrayBuffer_);
    case GL_CURRENT_PROGRAM: return ScriptValue::makeObject(currentProgram_);
    case GL_FRAMEBUFFER_BINDING: return ScriptValue::makeObject(framebuffer_);
    case GL_RENDERBUFFER_BINDING: return ScriptValue::makeObject(renderbuffer_);
    case GL_TEXTURE_BINDING_2D:
    case GL_TEXTURE_BINDING_CUBE_MAP: {
        const GLStateCache& cache = glContext_->stateCache();
        // The active unit can lie beyond the units the cache tracks, and heldTexture is indexed by
        // unit. With 16 tracked units the indices 0 to 15 are looked up, while 16 gives a null
        // object.
        if (cache.activeUnit >= uint32_t(cache.textureUnitCount))
            return ScriptValue::makeObject(nullptr);
        return ScriptValue::makeObject(cache.heldTexture(
            int(cache.activeUnit), pname == GL_TEXTURE_BINDING_2D ? GLStateCache::Slot2D : GLStateCache::SlotCubeMap));
    }
    // A pname without a case gives undefined and is not passed to GL.
    default: return ScriptValue::makeUndefined();
    }
}

// Reports what the drawing buffer really has by turning GL's bit and sample counts into flags: 8
// alpha bits, 24 depth bits and 0 samples give alpha and depth true and antialias false.
WebGLContextAttributes WebGLRenderingContext::getContextAttributes()
{
    ensureCurrent();
    WebGLContextAttributes attributes;
    GLint alpha = 0, depth = 0, stencil = 0, samples = 0;
    {
        // Asked of the drawing buffer itself, whatever framebuffer the script has bound.
        FramebufferScope restore(glContext_);
        // The bit and sample queries describe whichever framebuffer is bound, so this bind has to
        // come before them and stay in force until the last one.
        glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebuffer_);
        glGetIntegerv(GL_ALPHA_BITS, &alpha);
        glGetIntegerv(GL_DEPTH_BITS, &depth);
        glGetIntegerv(GL_STENCIL_BITS, &stencil);
        glGetIntegerv(GL_SAMPLES, &samples);
    }
    attributes.alpha = alpha > 0;
    attributes.depth = depth > 0;
    attributes.stencil = stencil > 0;
    attributes.antialias = samples > 0;
    // The presenter draws the buffer opaque and nothing divides by alpha, and the runtime never
    // clears the buffer between frames: the WebGL defaults of premultiplied alpha and, unlike
    // a browser, a preserved drawing buffer.
    attributes.premultipliedAlpha = true;
    attributes.preserveDrawingBuffer = true;
    return attributes;
}

// The null test comes first because the name is read through the pointer. GL counts a buffer name
// as a buffer only once it has been bound, so a generated name that was never bound gives false.
bool WebGLRenderingContext::isBuffer(WebGLBuffer* buffer)
{
    ensureCurrent();
    return buffer && glIsBuffer(buffer->name);
}

// Framebuffer names belong to a single GL context, so the answer depends on the context that
// ensureCurrent selects.
bool WebGLRenderingContext::isFramebuffer(WebGLFramebuffer* framebuffer)
{
    ensureCurrent();
    return framebuffer && glIsFramebuffer(framebuffer->name);
}

// Unlike a buffer, a program counts as one from its creation; it need not have been linked or
// used.
bool WebGLRenderingContext::isProgram(WebGLProgram* program)
{
    ensureCurrent();
    return program && glIsProgram(program->name);
}

bool WebGLRenderingContext::isRenderbuffer(WebGLRenderbuffer* renderbuffer)
{
    ensureCurrent();
    return renderbuffer && glIsRenderbuffer(renderbuffer->name);
}

bool WebGLRenderingContext::isShader(WebGLShader* shader)
{
    ensureCurrent();
    return shader && glIsShader(shader->name);
}

bool WebGLRenderingContext::isTexture(WebGLTexture* texture)
{
    ensureCurrent();
    return texture && glIsTexture(texture->name);
}

// Target and pname are both checked before GL is called, so a bad one leaves INVALID_ENUM pending.
// The 0 returned then is also the size of an empty buffer, and only getError tells the two apart.
int32_t WebGLRenderingContext::getBufferParameter(uint32_t target, uint32_t pname)
{
    ensureCurrent();
    if (!isBufferTarget(target) || (pname != GL_BUFFER_SIZE && pname != GL_BUFFER_USAGE)) {
        synthesizeError(GL_INVALID_ENUM);
        return 0;
    }
    GLint value = 0;
    glGetBufferParameteriv(target, pname, &value);
    return value;
}

// -1 stands for no answer. An unlisted pname returns it without recording an error, and a listed
// one starts from it, so it remains when GL rejects the query, for example because no renderbuffer
// is bound.
int32_t WebGLRenderingContext::getRenderbufferParameter(uint32_t target, uint32_t pname)
{
    ensureCurrent();
    switch (pname) {
    case GL_RENDERBUFFER_WIDTH:
    case GL_RENDERBUFFER_HEIGHT:
    case GL_RENDERBUFFER_INTERNAL_FORMAT:
    case GL_RENDERBUFFER_RED_SIZE:
    case GL_RENDERBUFFER_GREEN_SIZE:
    case GL_RENDERBUFFER_BLUE_SIZE:
    case GL_RENDERBUFFER_ALPHA_SIZE:
    case GL_RENDERBUFFER_DEPTH_SIZE:
    case GL_RENDERBUFFER_STENCIL_SIZE: {
        GLint value = -1;
        glGetRenderbufferParameteriv(target, pname, &value);
        return value;
    }
    default: return -1;
    }
}

// A target or pname outside the accepted lists never reaches GL: it records INVALID_ENUM and gives
// -1, whereas getBufferParameter gives 0.
int32_t WebGLRenderingContext::getTexParameter(uint32_t target, uint32_t pname)
{
    ensureCurrent();
    if (!inList(EnumList::TextureTarget, target) || !inList(EnumList::TextureParameter, pname)) {
        synthesizeError(GL_INVALID_ENUM);
        return -1;
    }
    GLint value = 0;
    glGetTexParameteriv(target, pname, &value);
    return value;
}

// GL keeps a buffer offset in the form of a pointer, so the pointer is turned back into a number:
// an attribute set up with offset 12 yields address 12 and returns 12. The pointer starts null, so
// an index GL rejects gives 0.
int64_t WebGLRenderingContext::getVertexAttribOffset(uint32_t index, uint32_t pname)
{
    ensureCurrent();
    void* pointer = nullptr;
    glGetVertexAttribPointerv(index, pname, &pointer);
    return int64_t(reinterpret_cast<uintptr_t>(pointer));
}

// All three numbers start at zero, so a pair of enums GL rejects returns zeros. The range values
// are base-2 exponents: 127, 127 with precision 23 describes a 32-bit float.
WebGLPrecisionFormat WebGLRenderingContext::getShaderPrecisionFormat(uint32_t shaderType, uint32_t precisionType)
{
    ensureCurrent();
    GLint range[2] = {0, 0};
    GLint precision = 0;
    glGetShaderPrecisionFormat(shaderType, precisionType, range, &precision);
    return {range[0], range[1], precision};
}

// -1 means there was no answer: the program was null or the query wrote nothing. It stays distinct
// from 0, which for GL_LINK_STATUS means that linking failed.
int32_t WebGLRenderingContext::getProgramParameter(WebGLProgram* program, uint32_t pname)
{
    ensureCurrent();
    if (!program)
        return -1;
    GLint value = -1;
    gl::getProgramiv(program->name, pname, &value);
    return value;
}

// Follows getProgramParameter: for GL_COMPILE_STATUS 0 is a failed compile, while -1 means that no
// answer was obtained.
int32_t WebGLRenderingContext::getShaderParameter(WebGLShader* shader, uint32_t pname)
{
    ensureCurrent();
    if (!shader)
        return -1;
    GLint value = -1;
    gl::getShaderiv(shader->name, pname, &value);
    return value;
}

// A null program gives an empty string and records no error, so callers cannot tell it from a
// program whose log is empty.
std::string WebGLRenderingContext::getProgramInfoLog(WebGLProgram* program)
{
    ensureCurrent();
    return program ? gl::getProgramInfoLog(program->name) : std::string();
}

std::string WebGLRenderingContext::getShaderInfoLog(WebGLShader* shader)
{
    ensureCurrent();
    return shader ? gl::getShaderInfoLog(shader->name) : std::string();
}

// A null program gives -1, the value GL itself uses for a name that is not an active attribute, so
// callers have a single case to test.
int32_t WebGLRenderingContext::getAttribLocation(WebGLProgram* program, const std::string& name)
{
    ensureCurrent();
    return program ? gl::getAttribLocation(program->name, name.c_str()) : -1;
}

// GL silently ignores uniform uploads to location -1, so a script may pass this result straight to
// the uniform methods even when the name was not found.
int32_t WebGLRenderingContext::getUniformLocation(WebGLProgram* program, const std::string& name)
{
    ensureCurrent();
    return program ? gl::getUniformLocation(program->name, name.c_str()) : -1;
}

// info is cleared first, so a false return never leaves an earlier result in it, and it is filled
// only after the lookup succeeded. Name 0 is turned away beforehand because no GL program has it.
bool WebGLRenderingContext::getActiveAttrib(WebGLProgram* program, uint32_t index, WebGLActiveInfo& info)
{
    ensureCurrent();
    info = {};
    gl::ActiveInfo found;
    if (!program || program->name == 0 || !gl::getActiveAttrib(program->name, index, found))
        return false;
    info = {found.name, found.size, found.type};
    return true;
}

// Works as getActiveAttrib does. An array of a basic type takes one index, and its size counts
// elements, not floats: vec4 c[8], used to its last element, gives size 8 with type GL_FLOAT_VEC4.
bool WebGLRenderingContext::getActiveUniform(WebGLProgram* program, uint32_t index, WebGLActiveInfo& info)
{
    ensureCurrent();
    info = {};
    gl::ActiveInfo found;
    if (!program || program->name == 0 || !gl::getActiveUniform(program->name, index, found))
        return false;
    info = {found.name, found.size, found.type};
    return true;
}

} // namespace tolvan
