// WebGL queries and extensions.
#include "base/RuntimeLog.h"
#include "runtime/graphics/gl/FramebufferScope.h"
#include "runtime/graphics/gl/GLCalls.h"
#include "runtime/graphics/gl/GLContextBase.h"
#include "runtime/graphics/webgl/ExtensionRegistry.h"
#include "runtime/graphics/webgl/WebGLBuffer.h"
#include "runtime/graphics/webgl/WebGLExtension.h"
#include "runtime/graphics/webgl/WebGLFramebuffer.h"
#include "runtime/graphics/webgl/WebGLProgram.h"
#include "runtime/graphics/webgl/WebGLRenderbuffer.h"
#include "runtime/graphics/webgl/WebGLRenderingContext.h"
#include "runtime/graphics/webgl/WebGLShader.h"
#include "runtime/graphics/webgl/WebGLTexture.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <initializer_list>
#include <string>

namespace tolvan {

// The registry is built on first use and then owned by this context. The main-thread rule is what
// lets the check and the creation go without a lock.
ExtensionRegistry& WebGLRenderingContext::extensionRegistry()
{
    ensureCurrent();
    if (!extensions_)
        extensions_ = std::make_unique<ExtensionRegistry>();
    return *extensions_;
}

// The registry turns the name into an id, and the switch decides which ids get an object. A new
// extension therefore needs a case here as well as an id in the registry; any id without a case is
// logged and answered with null.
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
    // A reference into the registry this context owns, so a caller must copy the list to keep it
    // beyond the context.
    return extensionRegistry().supported();
}

// One error is given per call, the context's own first. With INVALID_ENUM pending here and
// INVALID_OPERATION waiting in GL, the first call returns INVALID_ENUM and the second
// INVALID_OPERATION.
uint32_t WebGLRenderingContext::getError()
{
    // GL keeps its error flags per context, so without this the final call could take an error
    // belonging to another context.
    ensureCurrent();
    if (pendingError_) {
        const uint32_t error = pendingError_;
        pendingError_ = 0;
        return error;
    }
    return gl::getError();
}

namespace {

// How getParameter reads a value.
enum class Source {
    GLString,
    GLBoolean,
    GLInteger,
    GLFloat,
    // The pair readPixels takes, so a script that asks reads with what is accepted.
    ReadPair,
    MaxTextureSize,
    // The box GL holds, as the state cache records it.
    Viewport,
    // This and the next four answer with the object the context holds. GL knows only names, and a
    // name could not be turned back into the script's object here.
    ArrayBuffer,
    ElementArrayBuffer,
    CurrentProgram,
    Framebuffer,
    Renderbuffer,
    // The texture of the active unit's slot, as the state cache holds it.
    Texture,
    // Reads nothing; the row's count of 0 then makes the answer an empty array.
    Nothing,
};

// What the script gets.
enum class Answer { String, Version, Bool, UInt, Int, Float, Float32Array, Int32Array, Object };

// One row joins a way of reading to a way of answering, for all the pnames that share both. The
// arrays behind `pnames` live as long as the table because its rows are brace-initialised in
// place; a row copied from a temporary would be left with a dangling list.
struct ParameterRow {
    Source source;
    Answer answer;
    size_t count; // values of an array answer
    std::initializer_list<uint32_t> pnames;
};

// For the GL sources, `count` has to match the number of values GL writes for every pname in the
// row: GL_DEPTH_RANGE writes two floats and stands in a row of 2, GL_COLOR_CLEAR_VALUE writes four
// and stands in a row of 4. The scalar answers read only the first value.
const ParameterRow parameterRows[] = {
    {Source::GLString, Answer::String, 1, {GL_VENDOR, GL_RENDERER, GL_SHADING_LANGUAGE_VERSION}},
    {Source::GLString, Answer::Version, 1, {GL_VERSION}},
    {Source::GLBoolean, Answer::Bool, 1,
     {GL_CULL_FACE, GL_DEPTH_TEST, GL_DEPTH_WRITEMASK, GL_STENCIL_TEST, GL_DITHER, GL_BLEND, GL_SCISSOR_TEST,
      GL_POLYGON_OFFSET_FILL, GL_SAMPLE_COVERAGE_INVERT, GL_UNPACK_FLIP_Y_WEBGL, GL_UNPACK_PREMULTIPLY_ALPHA_WEBGL}},
    {Source::GLInteger, Answer::UInt, 1,
     {GL_CULL_FACE_MODE, GL_FRONT_FACE, GL_DEPTH_FUNC, GL_STENCIL_FUNC, GL_STENCIL_VALUE_MASK, GL_STENCIL_FAIL,
      GL_STENCIL_PASS_DEPTH_FAIL, GL_STENCIL_PASS_DEPTH_PASS, GL_STENCIL_WRITEMASK, GL_BLEND_EQUATION_RGB,
      GL_BLEND_EQUATION_ALPHA, GL_BLEND_SRC_RGB, GL_BLEND_DST_RGB, GL_BLEND_SRC_ALPHA, GL_BLEND_DST_ALPHA,
      GL_GENERATE_MIPMAP_HINT, GL_STENCIL_BACK_FUNC, GL_STENCIL_BACK_FAIL, GL_STENCIL_BACK_PASS_DEPTH_FAIL,
      GL_STENCIL_BACK_PASS_DEPTH_PASS, GL_STENCIL_BACK_VALUE_MASK, GL_STENCIL_BACK_WRITEMASK,
      GL_UNPACK_COLORSPACE_CONVERSION_WEBGL}},
    {Source::GLInteger, Answer::Int, 1,
     {GL_STENCIL_CLEAR_VALUE, GL_STENCIL_REF, GL_STENCIL_BACK_REF, GL_UNPACK_ALIGNMENT, GL_PACK_ALIGNMENT,
      GL_SUBPIXEL_BITS, GL_RED_BITS, GL_GREEN_BITS, GL_BLUE_BITS, GL_ALPHA_BITS, GL_DEPTH_BITS, GL_STENCIL_BITS,
      GL_SAMPLE_BUFFERS, GL_SAMPLES, GL_ACTIVE_TEXTURE, GL_MAX_RENDERBUFFER_SIZE, GL_MAX_CUBE_MAP_TEXTURE_SIZE,
      GL_MAX_VERTEX_ATTRIBS, GL_MAX_TEXTURE_IMAGE_UNITS, GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS,
      GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, GL_MAX_VERTEX_UNIFORM_VECTORS, GL_MAX_VARYING_VECTORS,
      GL_MAX_FRAGMENT_UNIFORM_VECTORS}},
    {Source::ReadPair, Answer::UInt, 1, {GL_IMPLEMENTATION_COLOR_READ_TYPE, GL_IMPLEMENTATION_COLOR_READ_FORMAT}},
    {Source::MaxTextureSize, Answer::Int, 1, {GL_MAX_TEXTURE_SIZE}},
    {Source::GLFloat, Answer::Float, 1,
     {GL_LINE_WIDTH, GL_DEPTH_CLEAR_VALUE, GL_POLYGON_OFFSET_FACTOR, GL_POLYGON_OFFSET_UNITS,
      GL_SAMPLE_COVERAGE_VALUE}},
    {Source::GLFloat, Answer::Float32Array, 2, {GL_DEPTH_RANGE, GL_ALIASED_POINT_SIZE_RANGE, GL_ALIASED_LINE_WIDTH_RANGE}},
    {Source::GLFloat, Answer::Float32Array, 4, {GL_COLOR_CLEAR_VALUE, GL_BLEND_COLOR}},
    {Source::Nothing, Answer::Float32Array, 0, {GL_COMPRESSED_TEXTURE_FORMATS}},
    {Source::Viewport, Answer::Int32Array, 4, {GL_VIEWPORT}},
    {Source::GLInteger, Answer::Int32Array, 4, {GL_SCISSOR_BOX}},
    {Source::GLInteger, Answer::Int32Array, 2, {GL_MAX_VIEWPORT_DIMS}},
    {Source::ArrayBuffer, Answer::Object, 1, {GL_ARRAY_BUFFER_BINDING}},
    {Source::ElementArrayBuffer, Answer::Object, 1, {GL_ELEMENT_ARRAY_BUFFER_BINDING}},
    {Source::CurrentProgram, Answer::Object, 1, {GL_CURRENT_PROGRAM}},
    {Source::Framebuffer, Answer::Object, 1, {GL_FRAMEBUFFER_BINDING}},
    {Source::Renderbuffer, Answer::Object, 1, {GL_RENDERBUFFER_BINDING}},
    {Source::Texture, Answer::Object, 1, {GL_TEXTURE_BINDING_2D, GL_TEXTURE_BINDING_CUBE_MAP}},
};

// The first row that lists the pname wins, so a pname belongs in one row only. Null means it is
// not in the table, and such a pname is never passed on to GL.
const ParameterRow* parameterRow(uint32_t pname)
{
    for (const ParameterRow& row : parameterRows) {
        if (std::find(row.pnames.begin(), row.pnames.end(), pname) != row.pnames.end())
            return &row;
    }
    return nullptr;
}

// A value as read, before it becomes the script's.
struct ParameterValue {
    std::string text;
    // Four is the most that any row reads (a box or a colour), and GL writes here without knowing
    // the size, so a longer query needs larger arrays. The zeros are what the script gets when GL
    // refuses a query, because GL then writes nothing.
    int32_t ints[4] = {};
    float floats[4] = {};
    // Borrowed from the context's bindings without a reference being added; null when nothing is
    // bound.
    NativeObject* object = nullptr;
};

// Turns the raw value into the script's type by the row's answer alone, so the reading side never
// has to deal with script values. Each Answer has a case; the return after the switch only serves
// a value outside the enum.
ScriptValue answer(const ParameterRow& row, const ParameterValue& value)
{
    switch (row.answer) {
    case Answer::String: return ScriptValue::makeStringCopy(value.text);
    // The driver's text goes in brackets behind the WebGL version: "OpenGL ES 3.0" becomes "WebGL
    // 1.0 (OpenGL ES 3.0)".
    case Answer::Version: return ScriptValue::makeStringCopy("WebGL 1.0 (" + value.text + ")");
    case Answer::Bool: return ScriptValue::makeBool(value.ints[0] != 0);
    // GL hands masks over as signed integers. A stencil mask with all 32 bits set is read as -1,
    // and the cast makes it 4294967295 for the script.
    case Answer::UInt: return ScriptValue::makeNumberFromUInt(uint32_t(value.ints[0]));
    case Answer::Int: return ScriptValue::makeNumberFromInt(value.ints[0]);
    case Answer::Float: return ScriptValue::makeNumberFromFloat(value.floats[0]);
    case Answer::Float32Array: return ScriptValue::makeFloat32Array(row.count ? value.floats : nullptr, row.count);
    case Answer::Int32Array: return ScriptValue::makeInt32Array(value.ints, row.count);
    case Answer::Object: return ScriptValue::makeObject(value.object);
    }
    return ScriptValue::makeUndefined();
}

} // namespace

// Works in three steps: find the row, read by its source into a ParameterValue, convert by its
// answer. A pname that fits an existing source and answer needs only a table entry.
ScriptValue WebGLRenderingContext::getParameter(uint32_t pname)
{
    // Has to come before the state cache is fetched below, as glContext_ is null until the context
    // is attached.
    ensureCurrent();
    const ParameterRow* row = parameterRow(pname);
    if (!row)
        return ScriptValue::makeUndefined();
    ParameterValue value;
    const GLStateCache& cache = glContext_->stateCache();
    switch (row->source) {
    case Source::GLString: {
        // glGetString returns null on failure, and building a std::string from null is undefined,
        // so null becomes an empty text.
        const auto* text = reinterpret_cast<const char*>(glGetString(pname));
        value.text = text ? text : "";
        break;
    }
    case Source::GLBoolean: {
        // GL writes a GLboolean, which is one byte, so it goes into a local of that type and is
        // widened afterwards. There is room for one flag only: a pname that GL answers with
        // several booleans must not use this source.
        GLboolean flag = GL_FALSE;
        glGetBooleanv(pname, &flag);
        value.ints[0] = flag != GL_FALSE;
        break;
    }
    case Source::GLInteger: glGetIntegerv(pname, value.ints); break;
    case Source::GLFloat: glGetFloatv(pname, value.floats); break;
    case Source::ReadPair: {
        const WebGLReadPair pair = implementationReadPair();
        // Both pnames share this source, so the pname picks which half of the pair is returned.
        value.ints[0] = int32_t(pname == GL_IMPLEMENTATION_COLOR_READ_TYPE ? pair.type : pair.format);
        break;
    }
    // The limit stored in the context, so the script sees the same number that native callers get
    // from maxTextureSize().
    case Source::MaxTextureSize: value.ints[0] = maxTextureSize_; break;
    case Source::Viewport: {
        const GLBox& box = cache.viewportBox;
        value.ints[0] = box.x;
        value.ints[1] = box.y;
        value.ints[2] = box.width;
        value.ints[3] = box.height;
        break;
    }
    case Source::ArrayBuffer: value.object = arrayBuffer_; break;
    case Source::ElementArrayBuffer: value.object = elementArrayBuffer_; break;
    case Source::CurrentProgram: value.object = currentProgram_; break;
    // GL would give a name here, and for the canvas that is defaultFramebuffer_, which is not an
    // object of the script's.
    case Source::Framebuffer: value.object = framebuffer_; break;
    case Source::Renderbuffer: value.object = renderbuffer_; break;
    case Source::Texture: {
        // WebGL keeps a 2D and a cube map binding side by side on each unit, so the pname chooses
        // the slot and the active unit chooses where to look.
        const auto slot = pname == GL_TEXTURE_BINDING_2D ? GLStateCache::Slot2D : GLStateCache::SlotCubeMap;
        // An active unit beyond those the cache counts leaves the object null instead of indexing
        // past its slots.
        if (cache.activeUnit < uint32_t(cache.textureUnitCount))
            value.object = cache.heldTexture(int(cache.activeUnit), slot);
        break;
    }
    case Source::Nothing: break;
    }
    return answer(*row, value);
}

// The checks run in a fixed order: target and attachment, then whether a script framebuffer is
// bound, then the pname. A request wrong in several ways raises only the error of the first check
// it fails.
ScriptValue WebGLRenderingContext::getFramebufferAttachmentParameter(uint32_t target, uint32_t attachment,
                                                                     uint32_t pname)
{
    ensureCurrent();
    // The check has already raised the error, so only the null answer is left to give.
    if (!framebufferAttachmentAllowed(target, attachment))
        return ScriptValue::makeObject(nullptr);
    // WebGL 1.0 section 5.14.6: the canvas's own framebuffer has no attachments to ask about.
    const WebGLFramebuffer* bound = boundScriptFramebuffer();
    if (!bound) {
        synthesizeError(GL_INVALID_OPERATION);
        return ScriptValue::makeObject(nullptr);
    }
    // Answered from the records, so an object deleted while this framebuffer was not bound is
    // still the one attached.
    const WebGLFramebuffer::Attachment& attached = bound->attachment(WebGLFramebuffer::pointOf(attachment));
    // False for a renderbuffer and also when nothing is attached, so the level and face cases
    // below need just this one test.
    const bool texture = attached.object && attached.isTexture;
    // The six face enums are consecutive, so a range test finds them. GL_TEXTURE_2D lies outside
    // the range, and a 2D texture therefore reports face 0.
    const bool cubeFace =
        attached.textarget >= GL_TEXTURE_CUBE_MAP_POSITIVE_X && attached.textarget <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z;
    // A case that cannot answer breaks out instead of returning, and so meets the unknown pnames
    // at the shared INVALID_ENUM below.
    switch (pname) {
    case GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE:
        return ScriptValue::makeNumberFromUInt(!attached.object ? GL_NONE : texture ? GL_TEXTURE : GL_RENDERBUFFER);
    case GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME:
        if (attached.object)
            return ScriptValue::makeObject(attached.object);
        break;
    case GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LEVEL:
        // WebGL 1.0 allows only level 0 of a texture to be attached, so the level is a constant.
        if (texture)
            return ScriptValue::makeNumberFromInt(0);
        break;
    case GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_CUBE_MAP_FACE:
        if (texture)
            return ScriptValue::makeNumberFromUInt(cubeFace ? attached.textarget : 0);
        break;
    default: break;
    }
    // OpenGL ES 2.0 section 6.1.13: with nothing attached only the type may be asked, and the
    // level and face only of a texture.
    synthesizeError(GL_INVALID_ENUM);
    return ScriptValue::makeObject(nullptr);
}

WebGLContextAttributes WebGLRenderingContext::getContextAttributes()
{
    // Also attaches a context that has no GL context yet; the default framebuffer and the screen
    // test below depend on that.
    ensureCurrent();
    WebGLContextAttributes attributes;
    // Zeros to start with, so a query that GL refuses reports the feature as absent.
    GLint alpha = 0, depth = 0, stencil = 0, samples = 0;
    {
        // Asked of the drawing buffer itself, whatever framebuffer the script has bound.
        FramebufferScope restore(glContext_);
        // GL reports bit depths and samples for the framebuffer bound at the moment. The direct
        // bind leaves framebuffer_ and its reference alone, which holds up only because the scope
        // object puts the old binding back at the closing brace, before anything else runs.
        glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebuffer_);
        glGetIntegerv(GL_ALPHA_BITS, &alpha);
        glGetIntegerv(GL_DEPTH_BITS, &depth);
        glGetIntegerv(GL_STENCIL_BITS, &stencil);
        glGetIntegerv(GL_SAMPLES, &samples);
    }
    attributes.alpha = alpha > 0;
    attributes.depth = depth > 0;
    attributes.stencil = stencil > 0;
    // GL reports 0 samples for a buffer without multisampling and, for example, 4 for a 4x one.
    attributes.antialias = samples > 0;
    // The presenter draws the buffer opaque and nothing divides by alpha: premultiplied alpha.
    // The screen's buffer is cleared after every presented frame, as a browser clears it;
    // an offscreen context's texture keeps what was drawn until the script clears it.
    attributes.premultipliedAlpha = true;
    attributes.preserveDrawingBuffer = !isAttachedToScreen();
    return attributes;
}

// Null is answered without asking GL. By GL's rule a generated name becomes a buffer only when it
// is first bound, so a live object can still answer false.
bool WebGLRenderingContext::isBuffer(WebGLBuffer* buffer)
{
    ensureCurrent();
    return buffer && glIsBuffer(buffer->name);
}

// As for buffers, GL counts the name as a framebuffer only once it has been bound.
bool WebGLRenderingContext::isFramebuffer(WebGLFramebuffer* framebuffer)
{
    ensureCurrent();
    return framebuffer && glIsFramebuffer(framebuffer->name);
}

// Programs need no first bind: GL knows the name from its creation, and still does after a delete
// for as long as the program is in use.
bool WebGLRenderingContext::isProgram(WebGLProgram* program)
{
    ensureCurrent();
    return program && glIsProgram(program->name);
}

// False until the name has first been bound, as for buffers.
bool WebGLRenderingContext::isRenderbuffer(WebGLRenderbuffer* renderbuffer)
{
    ensureCurrent();
    return renderbuffer && glIsRenderbuffer(renderbuffer->name);
}

// Like a program, a shader exists for GL from its creation; one that was deleted while attached
// lives on until it is detached.
bool WebGLRenderingContext::isShader(WebGLShader* shader)
{
    ensureCurrent();
    return shader && glIsShader(shader->name);
}

// False until the name has first been bound to a texture target.
bool WebGLRenderingContext::isTexture(WebGLTexture* texture)
{
    ensureCurrent();
    return texture && glIsTexture(texture->name);
}

int32_t WebGLRenderingContext::getBufferParameter(uint32_t target, uint32_t pname)
{
    ensureCurrent();
    // OpenGL ES 3 would accept more targets and pnames, such as GL_COPY_READ_BUFFER or
    // GL_BUFFER_MAPPED, so the WebGL 1.0 limits are applied before GL sees the call.
    if (!isBufferTarget(target) || (pname != GL_BUFFER_SIZE && pname != GL_BUFFER_USAGE)) {
        synthesizeError(GL_INVALID_ENUM);
        return 0;
    }
    // With no buffer bound to the target GL raises its own error and writes nothing, so the answer
    // is this 0.
    GLint value = 0;
    glGetBufferParameteriv(target, pname, &value);
    return value;
}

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
        // The target is left for GL to judge. If it refuses, or no renderbuffer is bound, nothing
        // is written and -1 is returned, the same answer as for a pname not listed above.
        GLint value = -1;
        glGetRenderbufferParameteriv(target, pname, &value);
        return value;
    }
    default: return -1;
    }
}

int32_t WebGLRenderingContext::getTexParameter(uint32_t target, uint32_t pname)
{
    ensureCurrent();
    // Both values are held to WebGL 1.0's lists, because OpenGL ES 3 would also answer for targets
    // such as GL_TEXTURE_3D. The -1 marks a refusal here; a refusal by GL itself leaves the 0
    // below.
    if (!inList(EnumList::TextureTarget, target) || !inList(EnumList::TextureParameter, pname)) {
        synthesizeError(GL_INVALID_ENUM);
        return -1;
    }
    GLint value = 0;
    glGetTexParameteriv(target, pname, &value);
    return value;
}

// GL stores an attribute's byte offset into its buffer in the form of a pointer. An offset of 12
// comes back as the address 12 and is returned as 12; it is never dereferenced. An index GL
// refuses gives 0.
int64_t WebGLRenderingContext::getVertexAttribOffset(uint32_t index, uint32_t pname)
{
    ensureCurrent();
    void* pointer = nullptr;
    glGetVertexAttribPointerv(index, pname, &pointer);
    return int64_t(reinterpret_cast<uintptr_t>(pointer));
}

WebGLPrecisionFormat WebGLRenderingContext::getShaderPrecisionFormat(uint32_t shaderType, uint32_t precisionType)
{
    ensureCurrent();
    // GL fills the range with base 2 logarithms of the smallest and largest magnitudes: a 32-bit
    // IEEE float gives 127 and 127 with a precision of 23. Refused enums leave all three at 0.
    GLint range[2] = {0, 0};
    GLint precision = 0;
    glGetShaderPrecisionFormat(shaderType, precisionType, range, &precision);
    return {range[0], range[1], precision};
}

// -1 stands for a null program or a query that wrote nothing. It is not zero, so a caller that
// turns a status such as GL_LINK_STATUS into a boolean has to rule it out first.
int32_t WebGLRenderingContext::getProgramParameter(WebGLProgram* program, uint32_t pname)
{
    ensureCurrent();
    if (!program)
        return -1;
    GLint value = -1;
    gl::getProgramiv(program->name, pname, &value);
    return value;
}

// Follows the same -1 convention as getProgramParameter.
int32_t WebGLRenderingContext::getShaderParameter(WebGLShader* shader, uint32_t pname)
{
    ensureCurrent();
    if (!shader)
        return -1;
    GLint value = -1;
    gl::getShaderiv(shader->name, pname, &value);
    return value;
}

// A null program gives an empty string, which a caller cannot tell from a program whose log is
// empty.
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

// -1 is also GL's answer for a name that is not an active attribute, so callers handle a null
// program and an unknown name alike.
int32_t WebGLRenderingContext::getAttribLocation(WebGLProgram* program, const std::string& name)
{
    ensureCurrent();
    return program ? gl::getAttribLocation(program->name, name.c_str()) : -1;
}

// The location is a bare number that is valid for this program's current link; linking again may
// move it. GL's uniform calls silently ignore -1.
int32_t WebGLRenderingContext::getUniformLocation(WebGLProgram* program, const std::string& name)
{
    ensureCurrent();
    return program ? gl::getUniformLocation(program->name, name.c_str()) : -1;
}

// Indices run from 0 to one below the GL_ACTIVE_ATTRIBUTES count, which getProgramParameter gives.
bool WebGLRenderingContext::getActiveAttrib(WebGLProgram* program, uint32_t index, WebGLActiveInfo& info)
{
    ensureCurrent();
    // Cleared before any check, so a caller that reuses one struct in a loop finds nothing left
    // over when the answer is false.
    info = {};
    gl::ActiveInfo found;
    // Name 0 is stopped here because GL would raise an error for it; the caller gets a plain false
    // instead.
    if (!program || program->name == 0 || !gl::getActiveAttrib(program->name, index, found))
        return false;
    info = {found.name, found.size, found.type};
    return true;
}

// Works as getActiveAttrib does, with the index bounded by GL_ACTIVE_UNIFORMS.
bool WebGLRenderingContext::getActiveUniform(WebGLProgram* program, uint32_t index, WebGLActiveInfo& info)
{
    ensureCurrent();
    info = {};
    gl::ActiveInfo found;
    if (!program || program->name == 0 || !gl::getActiveUniform(program->name, index, found))
        return false;
    // GL lists an array of a basic type as one entry: `uniform vec4 lights[3]` has the name
    // "lights[0]", size 3 and type GL_FLOAT_VEC4. The size counts elements, not bytes or
    // components.
    info = {found.name, found.size, found.type};
    return true;
}

} // namespace tolvan
