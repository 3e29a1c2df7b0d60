// WebGL state, buffers, shaders, uniforms, vertex attributes and drawing.
#include "base/RuntimeLog.h"
#include "runtime/core/ScreenMetrics.h"
#include "runtime/graphics/gl/GLCalls.h"
#include "runtime/graphics/gl/GLContext.h"
#include "runtime/graphics/gl/GraphicsEnvironment.h"
#include "runtime/graphics/webgl/ImageCache.h"
#include "runtime/graphics/webgl/WebGLBuffer.h"
#include "runtime/graphics/webgl/WebGLFramebuffer.h"
#include "runtime/graphics/webgl/WebGLProgram.h"
#include "runtime/graphics/webgl/WebGLRenderingContext.h"
#include "runtime/graphics/webgl/WebGLRenderbuffer.h"
#include "runtime/graphics/webgl/WebGLShader.h"
#include "runtime/graphics/webgl/WebGLTexture.h"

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
    if (isAttachedToScreen()) {
        glContext_->drawn = true;
        return;
    }
    // The screen shows this context's texture (drawToDrawingBuffer): the frame that drew into
    // it is a frame to present. The switch to the screen context that draws the texture
    // finishes this context's work first.
    GLContext* screen = graphicsEnvironment().screen;
    if (screen && screen->owner == static_cast<DrawingContext*>(this))
        screen->drawn = true;
}

namespace {

uint64_t generation = 1;

bool isPowerOfTwo(int32_t value) { return value > 0 && (value & (value - 1)) == 0; }

bool isMipmapFilter(int32_t filter)
{
    return filter == GL_NEAREST_MIPMAP_NEAREST || filter == GL_LINEAR_MIPMAP_NEAREST
        || filter == GL_NEAREST_MIPMAP_LINEAR || filter == GL_LINEAR_MIPMAP_LINEAR;
}

// glGetTexLevelParameteriv is OpenGL ES 3.1's: without it no size can be asked.
bool canAskImageSizes()
{
    static const bool can = epoxy_is_desktop_gl() || epoxy_gl_version() >= 31;
    return can;
}

} // namespace

void WebGLRenderingContext::storageChanged() { ++generation; }

uint64_t WebGLRenderingContext::storageGeneration() { return generation; }

bool WebGLRenderingContext::makeDrawingCurrent()
{
    if (!ensureAttached())
        return false;
    glContext_->makeContextCurrent();
    return true;
}

bool WebGLRenderingContext::textureImageSize(uint32_t texture, uint32_t textarget, int32_t& width, int32_t& height)
{
    if (!canAskImageSizes() || texture == 0)
        return false;
    const bool face = textarget >= GL_TEXTURE_CUBE_MAP_POSITIVE_X && textarget <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z;
    const GLenum bindTarget = face ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    // Raw calls with the binding put back, so the state cache stays true.
    GLint previous = 0;
    glGetIntegerv(face ? GL_TEXTURE_BINDING_CUBE_MAP : GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(bindTarget, texture);
    GLint w = 0, h = 0;
    glGetTexLevelParameteriv(face ? textarget : GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(face ? textarget : GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    glBindTexture(bindTarget, GLuint(previous));
    width = w;
    height = h;
    return true;
}

uint32_t WebGLRenderingContext::framebufferStatus(WebGLFramebuffer& framebuffer)
{
    if (framebuffer.checkedGeneration == generation)
        return framebuffer.status;
    using Point = WebGLFramebuffer::Point;
    // An object deleted while this framebuffer was not bound is still attached (WebGL 1.0
    // section 5.14), under its kept name.
    auto present = [&](Point point) { return framebuffer.attachment(point).object != nullptr; };
    uint32_t status = GL_FRAMEBUFFER_COMPLETE;
    bool any = false, sizesDiffer = false;
    int32_t width = -1, height = -1;
    for (int p = 0; p < WebGLFramebuffer::PointCount && status == GL_FRAMEBUFFER_COMPLETE; ++p) {
        const Point point = Point(p);
        if (!present(point))
            continue;
        any = true;
        const WebGLFramebuffer::Attachment& attached = framebuffer.attachment(point);
        int32_t w = 0, h = 0;
        bool fits = true;
        if (attached.isTexture) {
            // Depth and stencil textures need an extension this context does not offer.
            fits = point == WebGLFramebuffer::Color0;
            if (!textureImageSize(attached.object->glName(), attached.textarget, w, h))
                w = h = 1;
        } else {
            const auto* renderbuffer = static_cast<const WebGLRenderbuffer*>(attached.object);
            w = renderbuffer->width;
            h = renderbuffer->height;
            const uint32_t format = renderbuffer->internalFormat;
            // WebGL 1.0 section 6.6: each point takes its own kind of storage; OpenGL ES 3 would
            // also take the packed depth-stencil format at the depth or the stencil point.
            switch (point) {
            case WebGLFramebuffer::Color0: fits = format == GL_RGBA4 || format == GL_RGB5_A1 || format == GL_RGB565; break;
            case WebGLFramebuffer::Depth:
                fits = format == GL_DEPTH_COMPONENT16 || format == GL_DEPTH_COMPONENT24_OES;
                break;
            case WebGLFramebuffer::Stencil: fits = format == GL_STENCIL_INDEX8; break;
            default: fits = format == GL_DEPTH_STENCIL_OES; break;
            }
        }
        if (!fits || w <= 0 || h <= 0) {
            status = GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT;
            break;
        }
        if (width < 0) {
            width = w;
            height = h;
        } else if (w != width || h != height) {
            sizesDiffer = true;
        }
    }
    if (status == GL_FRAMEBUFFER_COMPLETE) {
        const bool depth = present(WebGLFramebuffer::Depth), stencil = present(WebGLFramebuffer::Stencil);
        const bool depthStencil = present(WebGLFramebuffer::DepthStencil);
        if (!any)
            status = GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT;
        // WebGL 1.0 section 6.6: depth and stencil come either packed at DEPTH_STENCIL_ATTACHMENT
        // or one of them alone; any two of the three points together are unsupported.
        else if ((depth && stencil) || (depth && depthStencil) || (stencil && depthStencil))
            status = GL_FRAMEBUFFER_UNSUPPORTED;
        // OpenGL ES 2.0 section 4.4.5, which WebGL 1.0 keeps: every attachment has one size
        // (OpenGL ES 3 draws into the area they share).
        else if (sizesDiffer)
            status = GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS;
        else
            status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    }
    framebuffer.checkedGeneration = generation;
    framebuffer.status = status;
    return status;
}

WebGLFramebuffer* WebGLRenderingContext::boundScriptFramebuffer() const
{
    if (!framebuffer_ || framebuffer_->name == 0 || glContext_->stateCache().framebuffer != framebuffer_->name)
        return nullptr;
    return framebuffer_;
}

bool WebGLRenderingContext::framebufferReady()
{
    WebGLFramebuffer* bound = boundScriptFramebuffer();
    if (!bound || framebufferStatus(*bound) == GL_FRAMEBUFFER_COMPLETE)
        return true;
    synthesizeError(GL_INVALID_FRAMEBUFFER_OPERATION);
    return false;
}

uint32_t WebGLRenderingContext::checkFramebufferStatus(uint32_t target)
{
    ensureCurrent();
    if (target != GL_FRAMEBUFFER) {
        synthesizeError(GL_INVALID_ENUM);
        return 0;
    }
    if (WebGLFramebuffer* bound = boundScriptFramebuffer())
        return framebufferStatus(*bound);
    return gl::checkFramebufferStatus(GL_FRAMEBUFFER);
}

void WebGLRenderingContext::clear(uint32_t mask)
{
    ensureCurrent();
    if (!framebufferReady())
        return;
    markDrawn();
    gl::clear(mask);
}

void WebGLRenderingContext::generateMipmap(uint32_t target)
{
    ensureCurrent();
    if (!inList(EnumList::TextureTarget, target)) {
        synthesizeError(GL_INVALID_ENUM);
        return;
    }
    // OpenGL ES 2.0 section 3.7.11, which WebGL 1.0 keeps: a texture whose level 0 is not a
    // power of two on each side has no mipmaps (OpenGL ES 3 makes them).
    GLint bound = 0;
    glGetIntegerv(target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_BINDING_CUBE_MAP : GL_TEXTURE_BINDING_2D, &bound);
    int32_t width = 0, height = 0;
    const uint32_t image = target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X : GL_TEXTURE_2D;
    if (bound != 0 && textureImageSize(uint32_t(bound), image, width, height) && width > 0 && height > 0
        && (!isPowerOfTwo(width) || !isPowerOfTwo(height))) {
        synthesizeError(GL_INVALID_OPERATION);
        return;
    }
    gl::generateMipmap(target);
    storageChanged();
}

void WebGLRenderingContext::swapOutUnsampledTextures(std::vector<SwappedTexture>& swapped)
{
    GLStateCache& cache = glContext_->stateCache();
    bool unitChanged = false;
    for (int32_t unit = 0; unit < cache.heldUnitBound(); ++unit) {
        for (GLStateCache::TextureSlot slot : {GLStateCache::Slot2D, GLStateCache::SlotCubeMap}) {
            NativeObject* held = cache.heldTexture(unit, slot);
            if (!held)
                continue;
            auto* texture = static_cast<WebGLTexture*>(held);
            if (texture->name == 0)
                continue;
            const uint32_t target = slot == GLStateCache::Slot2D ? GL_TEXTURE_2D : GL_TEXTURE_CUBE_MAP;
            if (texture->checkedGeneration == generation && !texture->samplesBlack)
                continue;
            // The runtime's own renderers bind their textures past the script's records: only
            // the script's texture, still bound, is judged and swapped.
            glActiveTexture(GL_TEXTURE0 + uint32_t(unit));
            unitChanged = true;
            GLint bound = 0;
            glGetIntegerv(target == GL_TEXTURE_2D ? GL_TEXTURE_BINDING_2D : GL_TEXTURE_BINDING_CUBE_MAP, &bound);
            if (GLuint(bound) != texture->name)
                continue;
            if (texture->checkedGeneration != generation) {
                // OpenGL ES 2.0 section 3.8.2, which WebGL 1.0 keeps: a texture whose level 0
                // is not a power of two on each side samples as opaque black unless it wraps
                // with CLAMP_TO_EDGE both ways and minifies without mipmaps. OpenGL ES 3
                // samples it.
                GLint wrapS = 0, wrapT = 0, minFilter = 0;
                glGetTexParameteriv(target, GL_TEXTURE_WRAP_S, &wrapS);
                glGetTexParameteriv(target, GL_TEXTURE_WRAP_T, &wrapT);
                glGetTexParameteriv(target, GL_TEXTURE_MIN_FILTER, &minFilter);
                int32_t width = 0, height = 0;
                const uint32_t image = slot == GLStateCache::Slot2D ? GL_TEXTURE_2D : GL_TEXTURE_CUBE_MAP_POSITIVE_X;
                textureImageSize(texture->name, image, width, height);
                const bool npot = width > 0 && height > 0 && (!isPowerOfTwo(width) || !isPowerOfTwo(height));
                texture->samplesBlack =
                    npot && (isMipmapFilter(minFilter) || wrapS != GL_CLAMP_TO_EDGE || wrapT != GL_CLAMP_TO_EDGE);
                texture->checkedGeneration = generation;
                if (!texture->samplesBlack)
                    continue;
            }
            glBindTexture(target, glContext_->opaqueBlackTexture(target));
            swapped.push_back({uint32_t(unit), target, texture->name});
        }
    }
    if (unitChanged)
        glActiveTexture(GL_TEXTURE0 + cache.activeUnit);
}

void WebGLRenderingContext::putBackSwappedTextures(const std::vector<SwappedTexture>& swapped)
{
    if (swapped.empty())
        return;
    for (const SwappedTexture& entry : swapped) {
        glActiveTexture(GL_TEXTURE0 + entry.unit);
        glBindTexture(entry.target, entry.name);
    }
    glActiveTexture(GL_TEXTURE0 + glContext_->stateCache().activeUnit);
}

template <typename Draw>
void WebGLRenderingContext::drawWithSampledTextures(Draw&& draw)
{
    std::vector<SwappedTexture> swapped;
    swapOutUnsampledTextures(swapped);
    draw();
    putBackSwappedTextures(swapped);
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
    WebGLBuffer*& bound = target == GL_ARRAY_BUFFER ? arrayBuffer_ : elementArrayBuffer_;
    if (!buffer) {
        // null unbinds: later fills of the target fail instead of reaching the old buffer.
        hold(bound, static_cast<WebGLBuffer*>(nullptr));
        gl::bindBuffer(target, 0);
        return;
    }
    // WebGL 1.0 section 6.1: a buffer serves the target it was first bound to, so an index
    // buffer is never read as vertices, and the copy of its indices stays complete.
    if (buffer->target != 0 && buffer->target != target) {
        synthesizeError(GL_INVALID_OPERATION);
        return;
    }
    buffer->target = target;
    hold(bound, buffer);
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
    // WebGL 1.0 section 3: an object GL has bound lives on while bound, whatever the script
    // dropped (a page that keeps only its program would otherwise lose its vertices to the
    // next garbage collection, and every draw after it).
    if (attribBuffers_.size() <= index)
        attribBuffers_.resize(size_t(index) + 1, nullptr);
    hold(attribBuffers_[index], arrayBuffer_);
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
    if (!framebufferReady())
        return;
    touchTextures();
    drawWithSampledTextures([&] { gl::drawArrays(mode, first, count); });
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
    if (!framebufferReady())
        return;
    // The indices checked are the ones GL reads.
    if (glContext_->stateCache().elementArrayBuffer != indices->name)
        gl::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices->name);
    touchTextures();
    drawWithSampledTextures([&] { gl::drawElements(mode, count, type, uintptr_t(offset)); });
    markDrawn();
}

} // namespace tolvan
