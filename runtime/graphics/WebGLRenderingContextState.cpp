// WebGL state, buffers, shaders, uniforms, vertex attributes and drawing.
#include "runtime/graphics/WebGLRenderingContext.h"

#include "runtime/core/RuntimeLog.h"
#include "runtime/core/ScreenMetrics.h"
#include "runtime/graphics/GLCalls.h"
#include "runtime/graphics/GLContext.h"
#include "runtime/graphics/GraphicsEnvironment.h"
#include "runtime/graphics/ImageCache.h"
#include "runtime/graphics/WebGLBuffer.h"
#include "runtime/graphics/WebGLProgram.h"
#include "runtime/graphics/WebGLShader.h"

#include <epoxy/gl.h>

namespace tolvan {

// True while the context is attached to the screen and the default framebuffer is bound; boxes set
// for a script's own framebuffer stay in that framebuffer's pixels. The binding is read from the
// state cache, so a bind the cache does not learn of would give a stale answer.
bool WebGLRenderingContext::scaledToScreen() const
{
    return isAttachedToScreen() && glContext_->stateCache().framebuffer == defaultFramebuffer_;
}

// Only the attachment to the screen is tested, not the bound framebuffer, so drawing into a
// script's own framebuffer sets the flag as well.
void WebGLRenderingContext::markDrawn()
{
    if (isAttachedToScreen())
        glContext_->drawn = true;
}

// Keeps the first error until getError reads it, as GL does with its own: INVALID_ENUM followed by
// INVALID_VALUE reports only INVALID_ENUM.
void WebGLRenderingContext::synthesizeError(uint32_t error)
{
    if (pendingError_ == 0)
        pendingError_ = error;
}

// ensureCurrent comes first because GL calls act on whichever context is current. Calls made
// through gl:: should stay there: a direct glActiveTexture would bypass that layer, while
// getParameter takes the active unit from the state cache.
void WebGLRenderingContext::activeTexture(uint32_t texture)
{
    ensureCurrent();
    gl::activeTexture(texture);
}

void WebGLRenderingContext::blendColor(float r, float g, float b, float a)
{
    ensureCurrent();
    glBlendColor(r, g, b, a);
}

void WebGLRenderingContext::blendEquation(uint32_t mode)
{
    ensureCurrent();
    glBlendEquation(mode);
}

void WebGLRenderingContext::blendEquationSeparate(uint32_t modeRGB, uint32_t modeAlpha)
{
    ensureCurrent();
    glBlendEquationSeparate(modeRGB, modeAlpha);
}

void WebGLRenderingContext::blendFunc(uint32_t sfactor, uint32_t dfactor)
{
    ensureCurrent();
    gl::blendFunc(sfactor, dfactor);
}

void WebGLRenderingContext::blendFuncSeparate(uint32_t srcRGB, uint32_t dstRGB, uint32_t srcAlpha, uint32_t dstAlpha)
{
    ensureCurrent();
    gl::blendFuncSeparate(srcRGB, dstRGB, srcAlpha, dstAlpha);
}

// A clear counts as drawing, so a frame that is only cleared is flagged too.
void WebGLRenderingContext::clear(uint32_t mask)
{
    ensureCurrent();
    markDrawn();
    gl::clear(mask);
}

void WebGLRenderingContext::clearColor(float r, float g, float b, float a)
{
    ensureCurrent();
    gl::clearColor(r, g, b, a);
}

// The field keeps the value as the script gave it, while GL clamps its own to the range 0 to 1:
// after clearDepth(2) the field holds 2 and GL holds 1.
void WebGLRenderingContext::clearDepth(float depth)
{
    ensureCurrent();
    glClearDepthf(depth);
    clearDepth_ = depth;
}

// GL's value and the field have to change together; setting GL's clear value elsewhere would leave
// clearStencil_ stale.
void WebGLRenderingContext::clearStencil(int32_t s)
{
    ensureCurrent();
    glClearStencil(s);
    clearStencil_ = s;
}

void WebGLRenderingContext::colorMask(bool r, bool g, bool b, bool a)
{
    ensureCurrent();
    gl::colorMask(r, g, b, a);
}

void WebGLRenderingContext::cullFace(uint32_t mode)
{
    ensureCurrent();
    gl::cullFace(mode);
}

void WebGLRenderingContext::depthFunc(uint32_t func)
{
    ensureCurrent();
    glDepthFunc(func);
}

// Recorded in depthMask_ beside the GL call, so code that switches depth writes directly in GL
// must put them back to match the field.
void WebGLRenderingContext::depthMask(bool flag)
{
    ensureCurrent();
    glDepthMask(flag ? GL_TRUE : GL_FALSE);
    depthMask_ = flag;
}

void WebGLRenderingContext::depthRange(float zNear, float zFar)
{
    ensureCurrent();
    glDepthRangef(zNear, zFar);
}

void WebGLRenderingContext::disable(uint32_t cap)
{
    ensureCurrent();
    gl::disable(cap);
}

void WebGLRenderingContext::enable(uint32_t cap)
{
    ensureCurrent();
    gl::enable(cap);
}

void WebGLRenderingContext::frontFace(uint32_t mode)
{
    ensureCurrent();
    gl::frontFace(mode);
}

void WebGLRenderingContext::generateMipmap(uint32_t target)
{
    ensureCurrent();
    gl::generateMipmap(target);
}

// Hints are accepted and dropped. Nothing is sent to GL, so the mipmap hint that getParameter
// reads from GL does not change.
void WebGLRenderingContext::hint(uint32_t, uint32_t) { ensureCurrent(); }

void WebGLRenderingContext::lineWidth(float width)
{
    ensureCurrent();
    glLineWidth(width);
}

void WebGLRenderingContext::polygonOffset(float factor, float units)
{
    ensureCurrent();
    glPolygonOffset(factor, units);
}

void WebGLRenderingContext::sampleCoverage(float value, bool invert)
{
    ensureCurrent();
    glSampleCoverage(value, invert ? GL_TRUE : GL_FALSE);
}

// Converts a box in place from canvas units to screen pixels. The position is scaled and then
// shifted, the size only scaled, and each is truncated by itself. With scale 1.5 and offset 10, x
// 5 gives 17.5 and so 17, and width 5 gives 7.5 and so 7. The right edge lands at 24, although
// canvas position 10 maps to 25.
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
        // The box argument is not used on this path, since the GL context reads the owner's
        // fields. Callers must therefore store the new box before calling applyBox, as scissor and
        // viewport do.
        glContext_->applyViewportAndScissor(true);
        return;
    }
    // Scaling changes its arguments, so it works on a copy: box refers to the stored field, which
    // has to stay in the script's units to be scaled afresh next time.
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
    // The method hides the base class field of the same name, hence the qualifier.
    DrawingContext::viewport = {x, y, width, height};
    applyBox(DrawingContext::viewport, true);
}

void WebGLRenderingContext::stencilFunc(uint32_t func, int32_t ref, uint32_t mask)
{
    ensureCurrent();
    gl::stencilFunc(func, ref, mask);
}

void WebGLRenderingContext::stencilFuncSeparate(uint32_t face, uint32_t func, int32_t ref, uint32_t mask)
{
    ensureCurrent();
    gl::stencilFuncSeparate(face, func, ref, mask);
}

void WebGLRenderingContext::stencilMask(uint32_t mask)
{
    ensureCurrent();
    gl::stencilMask(mask);
}

void WebGLRenderingContext::stencilMaskSeparate(uint32_t face, uint32_t mask)
{
    ensureCurrent();
    gl::stencilMaskSeparate(face, mask);
}

void WebGLRenderingContext::stencilOp(uint32_t fail, uint32_t zfail, uint32_t zpass)
{
    ensureCurrent();
    gl::stencilOp(fail, zfail, zpass);
}

void WebGLRenderingContext::stencilOpSeparate(uint32_t face, uint32_t fail, uint32_t zfail, uint32_t zpass)
{
    ensureCurrent();
    gl::stencilOpSeparate(face, fail, zfail, zpass);
}

void WebGLRenderingContext::bindBuffer(uint32_t target, WebGLBuffer* buffer)
{
    ensureCurrent();
    if (!buffer)
        return;
    // For these two targets the object is held as well as bound, because getParameter answers
    // binding queries with the object.
    if (target == GL_ARRAY_BUFFER)
        hold(arrayBuffer_, buffer);
    else if (target == GL_ELEMENT_ARRAY_BUFFER)
        hold(elementArrayBuffer_, buffer);
    else {
        // Another target goes straight to GL and nothing is held for it, which leaves GL to raise
        // INVALID_ENUM for one it does not know.
        glBindBuffer(target, buffer->name);
        return;
    }
    gl::bindBuffer(target, buffer->name);
}

// A number sets the size alone and binary data is uploaded: 1024 asks for 1024 bytes with no
// contents given, and a Float32Array of 3 elements uploads 12 bytes. Other types, object arrays
// included, change nothing and record no error.
void WebGLRenderingContext::bufferData(uint32_t target, const ScriptValue& data, uint32_t usage)
{
    ensureCurrent();
    if (data.type() == ScriptType::Number) {
        const int32_t size = data.toInt();
        // A negative size is GL's INVALID_VALUE, never a huge allocation.
        gl::bufferData(target, size, nullptr, usage);
    } else if (data.isBinary() && data.type() != ScriptType::ObjectArray) {
        gl::bufferData(target, intptr_t(data.byteLength()), data.bytes(), usage);
    }
}

void WebGLRenderingContext::bufferDataBytes(uint32_t target, const void* data, size_t length, uint32_t usage)
{
    ensureCurrent();
    gl::bufferData(target, intptr_t(length), data, usage);
}

// The range check is left to GL: writing 8 bytes at offset 12 of a 16-byte buffer raises
// INVALID_VALUE and leaves the buffer unchanged.
void WebGLRenderingContext::bufferSubData(uint32_t target, int64_t offset, const void* data, size_t length)
{
    ensureCurrent();
    glBufferSubData(target, GLintptr(offset), GLsizeiptr(length), data);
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
    // The address of the place is returned, not its content, so that attachShader can fill it and
    // detachShader can empty it.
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
    // Only an empty place is filled, so attaching a second vertex shader is logged and the first
    // stays recorded. The GL call below is made in either case, which leaves the verdict to GL.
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
    // Only the recorded shader may empty its place: detaching some other vertex shader is logged
    // and leaves the record alone. The pointers are compared here, not followed.
    if (shader->name != 0 && slot && *slot == shader)
        *slot = nullptr;
    else
        runtimeLog(LogLevel::Error, "%s detachShader error", "detachShader");
    glDetachShader(program->name, shader->name);
}

// GL applies the binding at the next linkProgram; a program that is already linked keeps its
// locations until then.
void WebGLRenderingContext::bindAttribLocation(WebGLProgram* program, uint32_t index, const std::string& name)
{
    ensureCurrent();
    if (program)
        gl::bindAttribLocation(program->name, index, name.c_str());
}

void WebGLRenderingContext::linkProgram(WebGLProgram* program)
{
    ensureCurrent();
    if (program)
        gl::linkProgram(program->name);
}

// Null has a meaning here, unlike in the neighbouring methods that skip it: nothing is held any
// longer and GL gets program 0, which is no program.
void WebGLRenderingContext::useProgram(WebGLProgram* program)
{
    ensureCurrent();
    hold(currentProgram_, program);
    gl::useProgram(program ? program->name : 0);
}

void WebGLRenderingContext::validateProgram(WebGLProgram* program)
{
    ensureCurrent();
    if (program)
        glValidateProgram(program->name);
}

// The uniform methods write into the program in use, so useProgram has to come first and the
// location must come from that same program.
void WebGLRenderingContext::uniform1f(int32_t location, float x)
{
    ensureCurrent();
    glUniform1f(location, x);
}

void WebGLRenderingContext::uniform2f(int32_t location, float x, float y)
{
    ensureCurrent();
    glUniform2f(location, x, y);
}

void WebGLRenderingContext::uniform3f(int32_t location, float x, float y, float z)
{
    ensureCurrent();
    glUniform3f(location, x, y, z);
}

void WebGLRenderingContext::uniform4f(int32_t location, float x, float y, float z, float w)
{
    ensureCurrent();
    glUniform4f(location, x, y, z, w);
}

void WebGLRenderingContext::uniform1i(int32_t location, int32_t x)
{
    ensureCurrent();
    glUniform1i(location, x);
}

void WebGLRenderingContext::uniform2i(int32_t location, int32_t x, int32_t y)
{
    ensureCurrent();
    glUniform2i(location, x, y);
}

void WebGLRenderingContext::uniform3i(int32_t location, int32_t x, int32_t y, int32_t z)
{
    ensureCurrent();
    glUniform3i(location, x, y, z);
}

void WebGLRenderingContext::uniform4i(int32_t location, int32_t x, int32_t y, int32_t z, int32_t w)
{
    ensureCurrent();
    glUniform4i(location, x, y, z, w);
}

void WebGLRenderingContext::uniformfv(int components, int32_t location, const float* data, size_t length)
{
    ensureCurrent();
    // GL counts vectors, not floats, and the division drops an incomplete tail: 7 floats with 3
    // components give 2 vectors and leave one float unused. components must not be 0, because the
    // division runs before the switch can turn it away.
    const GLsizei count = GLsizei(length / size_t(components));
    switch (components) {
    case 1: glUniform1fv(location, count, data); break;
    case 2: glUniform2fv(location, count, data); break;
    case 3: glUniform3fv(location, count, data); break;
    case 4: glUniform4fv(location, count, data); break;
    default: break;
    }
}

// Sampler arrays have to come this way with one component, as GL takes texture units as integers:
// 4 units give a count of 4.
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

// size is the side of a square matrix, so one matrix takes size times size floats and the division
// counts whole matrices: at size 4, 32 floats are 2 matrices and 20 floats are 1. Another size
// uploads nothing.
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

// attributesReadClientMemory takes the enabled flags from the state cache, so enabling and
// disabling should stay with the gl:: calls.
void WebGLRenderingContext::enableVertexAttribArray(uint32_t index)
{
    ensureCurrent();
    gl::enableVertexAttribArray(index);
}

void WebGLRenderingContext::disableVertexAttribArray(uint32_t index)
{
    ensureCurrent();
    gl::disableVertexAttribArray(index);
}

void WebGLRenderingContext::vertexAttrib1f(uint32_t index, float x)
{
    ensureCurrent();
    glVertexAttrib1f(index, x);
}

void WebGLRenderingContext::vertexAttrib2f(uint32_t index, float x, float y)
{
    ensureCurrent();
    glVertexAttrib2f(index, x, y);
}

void WebGLRenderingContext::vertexAttrib3f(uint32_t index, float x, float y, float z)
{
    ensureCurrent();
    glVertexAttrib3f(index, x, y, z);
}

void WebGLRenderingContext::vertexAttrib4f(uint32_t index, float x, float y, float z, float w)
{
    ensureCurrent();
    glVertexAttrib4f(index, x, y, z, w);
}

void WebGLRenderingContext::vertexAttribfv(int components, uint32_t index, const float* data, size_t length)
{
    ensureCurrent();
    // GL reads as many floats as there are components, so a shorter array would be read past its
    // end. Three floats for 4 components are dropped without an error; surplus floats are ignored.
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
    // Without a buffer GL would take the offset as an address in our memory. GL's own binding
    // decides: other drawing on this GL context may have bound something else meanwhile.
    if (offset != 0 && boundBuffer(GL_ARRAY_BUFFER_BINDING) == 0) {
        synthesizeError(GL_INVALID_OPERATION);
        return;
    }
    // Tested while the offset is still signed, since the cast below would turn -4 into a huge
    // address. Without a bound buffer a negative offset has already been refused above with
    // INVALID_OPERATION.
    if (offset < 0) {
        synthesizeError(GL_INVALID_VALUE);
        return;
    }
    // Offset 0 without a buffer does get here. If that attribute is enabled at draw time, the draw
    // methods refuse it through attributesReadClientMemory.
    gl::vertexAttribPointer(index, size, type, normalized, stride, uintptr_t(offset));
}

// Takes the query name, such as GL_ARRAY_BUFFER_BINDING, not the bind target. 0 means that no
// buffer is bound.
uint32_t WebGLRenderingContext::boundBuffer(uint32_t binding)
{
    GLint buffer = 0;
    glGetIntegerv(binding, &buffer);
    return uint32_t(buffer);
}

// True when an enabled attribute has no buffer behind it, as a draw would then fetch its vertices
// from process memory. Disabled attributes are skipped because GL gives them a constant value and
// reads no array.
bool WebGLRenderingContext::attributesReadClientMemory()
{
    const GLStateCache& cache = glContext_->stateCache();
    for (int32_t i = 0; i < cache.vertexAttribCount; ++i) {
        if (!cache.vertexAttribs[size_t(i)].enabled)
            continue;
        // GL itself knows best: a deleted buffer leaves the attribute without one.
        GLint buffer = 0;
        glGetVertexAttribiv(GLuint(i), GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &buffer);
        if (buffer == 0)
            return true;
    }
    return false;
}

void WebGLRenderingContext::drawArrays(uint32_t mode, int32_t first, int32_t count)
{
    ensureCurrent();
    // Has to run before the draw is issued. A refused draw also returns before markDrawn, so it
    // does not flag the frame.
    if (attributesReadClientMemory()) {
        synthesizeError(GL_INVALID_OPERATION);
        return;
    }
    // The residency cache hears of every draw, so textures drawn this way come back too.
    if (ImageCache* cache = graphicsEnvironment().imageCache)
        cache->drawArraysTouched(mode, first, count);
    else
        gl::drawArrays(mode, first, count);
    markDrawn();
}

// offset counts bytes into the bound index buffer, not indices: with GL_UNSIGNED_SHORT, offset 6
// starts at the fourth index. A missing index buffer is reported ahead of a negative offset.
void WebGLRenderingContext::drawElements(uint32_t mode, int32_t count, uint32_t type, int64_t offset)
{
    ensureCurrent();
    // Without an index buffer GL would read indices at the offset as an address.
    if (boundBuffer(GL_ELEMENT_ARRAY_BUFFER_BINDING) == 0 || attributesReadClientMemory()) {
        synthesizeError(GL_INVALID_OPERATION);
        return;
    }
    // Must precede the cast to uintptr_t in both draw calls below, which would hide the sign.
    if (offset < 0) {
        synthesizeError(GL_INVALID_VALUE);
        return;
    }
    if (ImageCache* cache = graphicsEnvironment().imageCache)
        cache->drawElementsTouched(mode, count, type, uintptr_t(offset));
    else
        gl::drawElements(mode, count, type, uintptr_t(offset));
    markDrawn();
}

// A script's finish is served as a flush.
void WebGLRenderingContext::finish() { flush(); }

// glFlush submits the queued commands without waiting for them, so a script calling finish cannot
// rely on the GPU being done when it returns.
void WebGLRenderingContext::flush()
{
    ensureCurrent();
    glFlush();
}

} // namespace tolvan
