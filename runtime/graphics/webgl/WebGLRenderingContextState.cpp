// WebGL state, buffers, shaders, uniforms, vertex attributes and drawing.
#include "base/RuntimeLog.h"
#include "runtime/core/ScreenMetrics.h"
#include "runtime/graphics/gl/GLCalls.h"
#include "runtime/graphics/gl/GLContext.h"
#include "runtime/graphics/gl/GraphicsEnvironment.h"
#include "runtime/graphics/webgl/ImageCache.h"
#include "runtime/graphics/webgl/WebGLBuffer.h"
#include "runtime/graphics/webgl/WebGLProgram.h"
#include "runtime/graphics/webgl/WebGLRenderingContext.h"
#include "runtime/graphics/webgl/WebGLShader.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace tolvan {

bool WebGLRenderingContext::scaledToScreen() const
{
    return isAttachedToScreen() && glContext_->stateCache().framebuffer == defaultFramebuffer_;
}

void WebGLRenderingContext::markDrawn()
{
    if (isAttachedToScreen())
        glContext_->drawn = true;
}

void WebGLRenderingContext::touchTextures()
{
    // The residency cache hears of every draw, so textures drawn this way come back too.
    if (ImageCache* cache = graphicsEnvironment().imageCache)
        cache->touchCurrent();
}

void WebGLRenderingContext::synthesizeError(uint32_t error)
{
    if (pendingError_ == 0)
        pendingError_ = error;
}

void WebGLRenderingContext::hint(uint32_t target, uint32_t)
{
    ensureCurrent();
    // WebGL 1.0 section 5.14.3 (and OES_standard_derivatives, which is offered): GL is not asked,
    // but a target outside the list is still an error.
    if (target != GL_GENERATE_MIPMAP_HINT && target != GL_FRAGMENT_SHADER_DERIVATIVE_HINT_OES)
        synthesizeError(GL_INVALID_ENUM);
}

void WebGLRenderingContext::scaleToScreen(int32_t& x, int32_t& y, int32_t& width, int32_t& height)
{
    const ScreenMetrics& metrics = screenMetrics();
    const float sx = metrics.canvasToScreenScaleX(), sy = metrics.canvasToScreenScaleY();
    x = truncToInt32(sx * float(x) + metrics.canvasScreenOffsetX());
    y = truncToInt32(sy * float(y) + metrics.canvasScreenOffsetY());
    width = truncToInt32(sx * float(width));
    height = truncToInt32(sy * float(height));
}

void WebGLRenderingContext::applyBox(const DrawingBox& box, bool isViewport)
{
    // The GL context keeps whether the boxes in GL are scaled and re-applies them when the
    // framebuffer changes; it reads them from its owner.
    if (glContext_->owner == static_cast<DrawingContext*>(this)) {
        glContext_->applyViewportAndScissor(true);
        return;
    }
    DrawingBox applied = box;
    if (scaledToScreen())
        scaleToScreen(applied.x, applied.y, applied.width, applied.height);
    if (isViewport)
        gl::viewport(applied.x, applied.y, applied.width, applied.height);
    else
        gl::scissor(applied.x, applied.y, applied.width, applied.height);
}

void WebGLRenderingContext::scissor(int32_t x, int32_t y, int32_t width, int32_t height)
{
    ensureCurrent();
    scissorBox = {x, y, width, height};
    applyBox(scissorBox, false);
}

void WebGLRenderingContext::viewport(int32_t x, int32_t y, int32_t width, int32_t height)
{
    ensureCurrent();
    DrawingContext::viewport = {x, y, width, height};
    applyBox(DrawingContext::viewport, true);
}

void WebGLRenderingContext::bindBuffer(uint32_t target, WebGLBuffer* buffer)
{
    ensureCurrent();
    if (!isBufferTarget(target)) {
        synthesizeError(GL_INVALID_ENUM);
        return;
    }
    if (!buffer)
        return;
    // WebGL 1.0 section 6.1: a buffer serves the target it was first bound to, so an index
    // buffer is never read as vertices, and the copy of its indices stays complete.
    if (buffer->target != 0 && buffer->target != target) {
        synthesizeError(GL_INVALID_OPERATION);
        return;
    }
    buffer->target = target;
    hold(target == GL_ARRAY_BUFFER ? arrayBuffer_ : elementArrayBuffer_, buffer);
    gl::bindBuffer(target, buffer->name);
}

WebGLBuffer* WebGLRenderingContext::bufferFor(uint32_t target)
{
    if (!isBufferTarget(target)) {
        synthesizeError(GL_INVALID_ENUM);
        return nullptr;
    }
    WebGLBuffer* buffer = target == GL_ARRAY_BUFFER ? arrayBuffer_ : elementArrayBuffer_;
    if (!buffer || buffer->name == 0) {
        synthesizeError(GL_INVALID_OPERATION);
        return nullptr;
    }
    // Other drawing on this GL context may have bound its own buffer meanwhile: GL fills and
    // draws from the script's.
    const GLStateCache& cache = glContext_->stateCache();
    if ((target == GL_ARRAY_BUFFER ? cache.arrayBuffer : cache.elementArrayBuffer) != buffer->name)
        gl::bindBuffer(target, buffer->name);
    return buffer;
}

void WebGLRenderingContext::bufferData(uint32_t target, const ScriptValue& data, uint32_t usage)
{
    ensureCurrent();
    if (data.type() == ScriptType::Number) {
        const int32_t size = data.toInt();
        if (size < 0) {
            synthesizeError(GL_INVALID_VALUE);
            return;
        }
        bufferDataBytes(target, nullptr, size_t(size), usage);
    } else if (data.isBinary() && data.type() != ScriptType::ObjectArray) {
        bufferDataBytes(target, data.bytes(), data.byteLength(), usage);
    }
}

void WebGLRenderingContext::bufferDataBytes(uint32_t target, const void* data, size_t length, uint32_t usage)
{
    ensureCurrent();
    if (usage != GL_STREAM_DRAW && usage != GL_STATIC_DRAW && usage != GL_DYNAMIC_DRAW) {
        synthesizeError(GL_INVALID_ENUM);
        return;
    }
    WebGLBuffer* buffer = bufferFor(target);
    if (!buffer)
        return;
    if (length > size_t(INT32_MAX)) {
        synthesizeError(GL_OUT_OF_MEMORY);
        return;
    }
    // WebGL 1.0 section 5.14.5: a buffer made from a size starts as zeros, never as what the
    // driver's memory held; the copy of an index buffer counts on it.
    std::vector<uint8_t> zeros;
    if (!data && length) {
        zeros.assign(length, 0);
        data = zeros.data();
    }
    gl::bufferData(target, intptr_t(length), data, usage);
    if (target == GL_ELEMENT_ARRAY_BUFFER) {
        // What GL holds: nothing when it could not take the data.
        const int64_t held = gl::bufferSize(buffer->name);
        buffer->storeIndices(held == int64_t(length) ? data : nullptr, size_t(std::max<int64_t>(held, 0)));
    }
}

void WebGLRenderingContext::bufferSubData(uint32_t target, int64_t offset, const void* data, size_t length)
{
    ensureCurrent();
    WebGLBuffer* buffer = bufferFor(target);
    if (!buffer)
        return;
    const int64_t size = gl::bufferSize(buffer->name);
    if (offset < 0 || size < 0 || uint64_t(offset) > uint64_t(size) || length > uint64_t(size - offset)) {
        synthesizeError(GL_INVALID_VALUE);
        return;
    }
    if (!data || length == 0)
        return;
    glBufferSubData(target, GLintptr(offset), GLsizeiptr(length), data);
    if (target == GL_ELEMENT_ARRAY_BUFFER && size_t(offset) + length <= buffer->indexBytes())
        buffer->updateIndices(size_t(offset), data, length);
}

void WebGLRenderingContext::shaderSource(WebGLShader* shader, const std::string& source)
{
    ensureCurrent();
    if (shader)
        gl::shaderSource(shader->name, source.c_str());
}

void WebGLRenderingContext::compileShader(WebGLShader* shader)
{
    ensureCurrent();
    if (shader)
        gl::compileShader(shader->name);
}

namespace {

// The program's place for a shader of this one's type; null for a type a program has no place for.
WebGLShader** shaderSlot(WebGLProgram* program, WebGLShader* shader)
{
    if (shader->type == GL_VERTEX_SHADER)
        return &program->vertexShader;
    if (shader->type == GL_FRAGMENT_SHADER)
        return &program->fragmentShader;
    return nullptr;
}

} // namespace

void WebGLRenderingContext::attachShader(WebGLProgram* program, WebGLShader* shader)
{
    ensureCurrent();
    if (!program || !shader)
        return;
    WebGLShader** slot = shaderSlot(program, shader);
    if (shader->name != 0 && slot && !*slot)
        *slot = shader;
    else
        runtimeLog(LogLevel::Error, "%s attachShader error", "attachShader");
    gl::attachShader(program->name, shader->name);
}

void WebGLRenderingContext::detachShader(WebGLProgram* program, WebGLShader* shader)
{
    ensureCurrent();
    if (!program || !shader)
        return;
    WebGLShader** slot = shaderSlot(program, shader);
    if (shader->name != 0 && slot && *slot == shader)
        *slot = nullptr;
    else
        runtimeLog(LogLevel::Error, "%s detachShader error", "detachShader");
    glDetachShader(program->name, shader->name);
}

void WebGLRenderingContext::bindAttribLocation(WebGLProgram* program, uint32_t index, const std::string& name)
{
    ensureCurrent();
    if (program)
        gl::bindAttribLocation(program->name, index, name.c_str());
}

void WebGLRenderingContext::linkProgram(WebGLProgram* program)
{
    ensureCurrent();
    if (!program)
        return;
    gl::linkProgram(program->name);
    program->readAttributeLocations();
}

void WebGLRenderingContext::useProgram(WebGLProgram* program)
{
    ensureCurrent();
    // GL would refuse it and keep the program it has, which the draw checks would not know.
    if (program && !program->linked) {
        synthesizeError(GL_INVALID_OPERATION);
        return;
    }
    hold(currentProgram_, program);
    usedProgramName_ = program ? program->name : 0;
    gl::useProgram(usedProgramName_);
}

void WebGLRenderingContext::validateProgram(WebGLProgram* program)
{
    ensureCurrent();
    if (program)
        glValidateProgram(program->name);
}

void WebGLRenderingContext::uniformfv(int components, int32_t location, const float* data, size_t length)
{
    ensureCurrent();
    const GLsizei count = GLsizei(length / size_t(components));
    switch (components) {
    case 1: glUniform1fv(location, count, data); break;
    case 2: glUniform2fv(location, count, data); break;
    case 3: glUniform3fv(location, count, data); break;
    case 4: glUniform4fv(location, count, data); break;
    default: break;
    }
}

void WebGLRenderingContext::uniformiv(int components, int32_t location, const int32_t* data, size_t length)
{
    ensureCurrent();
    const GLsizei count = GLsizei(length / size_t(components));
    switch (components) {
    case 1: glUniform1iv(location, count, data); break;
    case 2: glUniform2iv(location, count, data); break;
    case 3: glUniform3iv(location, count, data); break;
    case 4: glUniform4iv(location, count, data); break;
    default: break;
    }
}

void WebGLRenderingContext::uniformMatrixfv(int size, int32_t location, bool transpose, const float* data,
                                            size_t length)
{
    ensureCurrent();
    const GLboolean flag = transpose ? GL_TRUE : GL_FALSE;
    switch (size) {
    case 2: glUniformMatrix2fv(location, GLsizei(length / 4), flag, data); break;
    case 3: glUniformMatrix3fv(location, GLsizei(length / 9), flag, data); break;
    case 4: glUniformMatrix4fv(location, GLsizei(length / 16), flag, data); break;
    default: break;
    }
}

void WebGLRenderingContext::vertexAttribfv(int components, uint32_t index, const float* data, size_t length)
{
    ensureCurrent();
    if (!data || length < size_t(components))
        return;
    switch (components) {
    case 1: glVertexAttrib1fv(index, data); break;
    case 2: glVertexAttrib2fv(index, data); break;
    case 3: glVertexAttrib3fv(index, data); break;
    case 4: glVertexAttrib4fv(index, data); break;
    default: break;
    }
}

void WebGLRenderingContext::vertexAttribPointer(uint32_t index, int32_t size, uint32_t type, bool normalized,
                                                int32_t stride, int64_t offset)
{
    ensureCurrent();
    // WebGL 1.0 sections 6.3 and 6.9, checked here so that GL never refuses the call and the
    // state cache, which the draw checks read, stays what GL holds.
    const int32_t typeSize = vertexTypeSize(type);
    if (typeSize == 0) {
        synthesizeError(GL_INVALID_ENUM);
        return;
    }
    if (index >= uint32_t(glContext_->stateCache().vertexAttribCount) || size < 1 || size > 4 || stride < 0
        || stride > 255 || offset < 0) {
        synthesizeError(GL_INVALID_VALUE);
        return;
    }
    if (stride % typeSize != 0 || offset % typeSize != 0) {
        synthesizeError(GL_INVALID_OPERATION);
        return;
    }
    // Without a buffer GL would take the offset as an address in our memory.
    if (offset != 0 && glContext_->stateCache().arrayBuffer == 0) {
        synthesizeError(GL_INVALID_OPERATION);
        return;
    }
    gl::vertexAttribPointer(index, size, type, normalized, stride, uintptr_t(offset));
}

bool WebGLRenderingContext::isBufferTarget(uint32_t target)
{
    return target == GL_ARRAY_BUFFER || target == GL_ELEMENT_ARRAY_BUFFER;
}

bool WebGLRenderingContext::isCapability(uint32_t cap)
{
    return GLStateCache::capabilityIndex(cap) >= 0;
}

bool WebGLRenderingContext::isBlendEquation(uint32_t mode)
{
    return mode == GL_FUNC_ADD || mode == GL_FUNC_SUBTRACT || mode == GL_FUNC_REVERSE_SUBTRACT;
}

bool WebGLRenderingContext::forwardedEnumAllowed(ForwardRule rule, uint32_t value)
{
    if (rule == ForwardRule::Capability ? isCapability(value) : isBlendEquation(value))
        return true;
    synthesizeError(GL_INVALID_ENUM);
    return false;
}

bool WebGLRenderingContext::inList(EnumList list, uint32_t value)
{
    struct Row {
        EnumList list;
        std::initializer_list<uint32_t> values;
    };
    // WebGL 1.0 sections 5.14.8, 5.14.6, 5.14.3 and 6.8: OpenGL ES 3 accepts more values in
    // each (sized formats, TEXTURE_3D, COLOR_ATTACHMENT1, READ_FRAMEBUFFER...), which a WebGL 1
    // script must not reach. Float types stay as the texture upload already took them.
    static const Row rows[] = {
        {EnumList::TextureTarget, {GL_TEXTURE_2D, GL_TEXTURE_CUBE_MAP}},
        {EnumList::ImageTarget,
         {GL_TEXTURE_2D, GL_TEXTURE_CUBE_MAP_POSITIVE_X, GL_TEXTURE_CUBE_MAP_NEGATIVE_X, GL_TEXTURE_CUBE_MAP_POSITIVE_Y,
          GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, GL_TEXTURE_CUBE_MAP_POSITIVE_Z, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z}},
        {EnumList::TextureParameter, {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER, GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T}},
        {EnumList::TextureFormat, {GL_ALPHA, GL_LUMINANCE, GL_LUMINANCE_ALPHA, GL_RGB, GL_RGBA}},
        // Only the compressed formats of the extensions offered (ETC1, PVRTC); OpenGL ES 3's
        // own ETC2 and EAC formats are not WebGL 1's.
        {EnumList::CompressedFormat,
         {GL_ETC1_RGB8_OES, GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG,
          GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG}},
        {EnumList::TextureType,
         {GL_UNSIGNED_BYTE, GL_UNSIGNED_SHORT_5_6_5, GL_UNSIGNED_SHORT_4_4_4_4, GL_UNSIGNED_SHORT_5_5_5_1, GL_FLOAT,
          GL_HALF_FLOAT_OES}},
        {EnumList::Attachment,
         {GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT, GL_DEPTH_STENCIL_ATTACHMENT}},
        {EnumList::ShaderType, {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER}},
    };
    for (const Row& row : rows) {
        if (row.list == list)
            return std::find(row.values.begin(), row.values.end(), value) != row.values.end();
    }
    return false;
}

int32_t WebGLRenderingContext::vertexTypeSize(uint32_t type)
{
    switch (type) {
    case GL_BYTE:
    case GL_UNSIGNED_BYTE: return 1;
    case GL_SHORT:
    case GL_UNSIGNED_SHORT: return 2;
    case GL_FLOAT: return 4;
    default: return 0;
    }
}

bool WebGLRenderingContext::verticesInRange(bool anyVertex, uint64_t lastVertex)
{
    const GLStateCache& cache = glContext_->stateCache();
    // The attributes the executable in use reads; when something other than the script put
    // another program into GL, every enabled attribute counts.
    const bool scriptProgram = currentProgram_ && cache.program == usedProgramName_;
    auto consumed = [&](uint32_t index) {
        if (!scriptProgram)
            return true;
        const std::vector<uint32_t>& locations = currentProgram_->attributeLocations;
        return std::find(locations.begin(), locations.end(), index) != locations.end();
    };
    for (int32_t i = 0; i < cache.vertexAttribCount; ++i) {
        const GLVertexAttrib& attrib = cache.vertexAttribs[size_t(i)];
        if (!attrib.enabled)
            continue;
        // WebGL 1.0 section 6.4: an enabled array with no buffer is an error even when unused.
        if (attrib.buffer == 0)
            return false;
        if (!anyVertex || !consumed(uint32_t(i)))
            continue;
        // The same section: every vertex drawn lies inside the buffer.
        const int64_t bufferSize = gl::bufferSize(attrib.buffer);
        const int32_t typeSize = vertexTypeSize(attrib.type);
        if (bufferSize < 0 || typeSize == 0)
            return false;
        const uint64_t element = uint64_t(attrib.size) * uint64_t(typeSize);
        const uint64_t stride = attrib.stride ? uint64_t(attrib.stride) : element;
        const uint64_t end = uint64_t(attrib.offset) + lastVertex * stride + element;
        if (lastVertex > (uint64_t(1) << 40) || end > uint64_t(bufferSize))
            return false;
    }
    return true;
}

void WebGLRenderingContext::drawArrays(uint32_t mode, int32_t first, int32_t count)
{
    ensureCurrent();
    if (mode > GL_TRIANGLE_FAN) {
        synthesizeError(GL_INVALID_ENUM);
        return;
    }
    if (first < 0 || count < 0) {
        synthesizeError(GL_INVALID_VALUE);
        return;
    }
    const uint64_t lastVertex = uint64_t(first) + uint64_t(count) - (count > 0 ? 1 : 0);
    if (!currentProgram_ || !currentProgram_->linked || !verticesInRange(count > 0, lastVertex)) {
        synthesizeError(GL_INVALID_OPERATION);
        return;
    }
    touchTextures();
    gl::drawArrays(mode, first, count);
    markDrawn();
}

void WebGLRenderingContext::drawElements(uint32_t mode, int32_t count, uint32_t type, int64_t offset)
{
    ensureCurrent();
    // UNSIGNED_INT indices need an extension this context does not offer.
    const uint32_t indexSize = type == GL_UNSIGNED_BYTE ? 1 : type == GL_UNSIGNED_SHORT ? 2 : 0;
    if (mode > GL_TRIANGLE_FAN || indexSize == 0) {
        synthesizeError(GL_INVALID_ENUM);
        return;
    }
    if (count < 0 || offset < 0) {
        synthesizeError(GL_INVALID_VALUE);
        return;
    }
    // Without an index buffer GL would read indices at the offset as an address.
    WebGLBuffer* indices = elementArrayBuffer_;
    if (!currentProgram_ || !currentProgram_->linked || !indices || indices->name == 0 || offset % indexSize != 0
        || uint64_t(offset) + uint64_t(count) * indexSize > indices->indexBytes()) {
        synthesizeError(GL_INVALID_OPERATION);
        return;
    }
    const uint32_t lastIndex = count > 0 ? indices->maxIndex(type, size_t(offset), size_t(count)) : 0;
    if (!verticesInRange(count > 0, lastIndex)) {
        synthesizeError(GL_INVALID_OPERATION);
        return;
    }
    // The indices checked are the ones GL reads.
    if (glContext_->stateCache().elementArrayBuffer != indices->name)
        gl::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices->name);
    touchTextures();
    gl::drawElements(mode, count, type, uintptr_t(offset));
    markDrawn();
}

} // namespace tolvan
