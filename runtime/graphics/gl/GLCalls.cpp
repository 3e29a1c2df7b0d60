#include "runtime/graphics/gl/GLCalls.h"

#include "runtime/graphics/gl/GLContextBase.h"
#include "runtime/graphics/gl/GLStateCache.h"

#include <epoxy/gl.h>

#include <unordered_map>

namespace tolvan::gl {
namespace {

// Buffer names are shared by every runtime context, and so is this record of their sizes, so
// draws can check what attributes read without asking GL.
std::unordered_map<uint32_t, int64_t>& bufferSizes()
{
    static std::unordered_map<uint32_t, int64_t> sizes;
    return sizes;
}

// Recording needs a current cache; before the first context was made current there is none.
template <typename Record>
void record(Record&& write)
{
    if (GLStateCache* cache = currentStateCache())
        write(*cache);
}

} // namespace

void activeTexture(uint32_t unit)
{
    glActiveTexture(unit);
    record([&](GLStateCache& c) { c.recordActiveTexture(unit); });
}

void bindTexture(uint32_t target, uint32_t texture)
{
    glBindTexture(target, texture);
    record([&](GLStateCache& c) { c.recordBindTexture(target, texture); });
}

void bindBuffer(uint32_t target, uint32_t buffer)
{
    glBindBuffer(target, buffer);
    record([&](GLStateCache& c) { c.recordBindBuffer(target, buffer); });
}

void bindFramebuffer(uint32_t target, uint32_t framebuffer)
{
    glBindFramebuffer(target, framebuffer);
    record([&](GLStateCache& c) { c.recordBindFramebuffer(framebuffer); });
}

void bindRenderbuffer(uint32_t target, uint32_t renderbuffer)
{
    glBindRenderbuffer(target, renderbuffer);
    record([&](GLStateCache& c) { c.recordBindRenderbuffer(renderbuffer); });
}

void useProgram(uint32_t program)
{
    glUseProgram(program);
    record([&](GLStateCache& c) { c.recordUseProgram(program); });
}

void enable(uint32_t cap)
{
    glEnable(cap);
    record([&](GLStateCache& c) { c.recordEnable(cap, true); });
}

void disable(uint32_t cap)
{
    glDisable(cap);
    record([&](GLStateCache& c) { c.recordEnable(cap, false); });
}

void blendFunc(uint32_t src, uint32_t dst)
{
    glBlendFunc(src, dst);
    record([&](GLStateCache& c) { c.recordBlendFuncSeparate(src, dst, src, dst); });
}

void blendFuncSeparate(uint32_t srcRGB, uint32_t dstRGB, uint32_t srcAlpha, uint32_t dstAlpha)
{
    glBlendFuncSeparate(srcRGB, dstRGB, srcAlpha, dstAlpha);
    record([&](GLStateCache& c) { c.recordBlendFuncSeparate(srcRGB, dstRGB, srcAlpha, dstAlpha); });
}

void colorMask(bool r, bool g, bool b, bool a)
{
    glColorMask(r, g, b, a);
    record([&](GLStateCache& c) { c.recordColorMask(r, g, b, a); });
}

void clearColor(float r, float g, float b, float a)
{
    glClearColor(r, g, b, a);
    record([&](GLStateCache& c) { c.recordClearColor(r, g, b, a); });
}

void cullFace(uint32_t mode)
{
    glCullFace(mode);
    record([&](GLStateCache& c) { c.recordCullFace(mode); });
}

void frontFace(uint32_t mode)
{
    glFrontFace(mode);
    record([&](GLStateCache& c) { c.recordFrontFace(mode); });
}

void scissor(int32_t x, int32_t y, int32_t width, int32_t height)
{
    glScissor(x, y, width, height);
    record([&](GLStateCache& c) { c.recordScissor(x, y, width, height); });
}

void viewport(int32_t x, int32_t y, int32_t width, int32_t height)
{
    glViewport(x, y, width, height);
    record([&](GLStateCache& c) { c.recordViewport(x, y, width, height); });
}

void stencilFunc(uint32_t func, int32_t ref, uint32_t mask)
{
    glStencilFunc(func, ref, mask);
    record([&](GLStateCache& c) { c.recordStencilFuncSeparate(GL_FRONT_AND_BACK, func, ref, mask); });
}

void stencilFuncSeparate(uint32_t face, uint32_t func, int32_t ref, uint32_t mask)
{
    glStencilFuncSeparate(face, func, ref, mask);
    record([&](GLStateCache& c) { c.recordStencilFuncSeparate(face, func, ref, mask); });
}

void stencilMask(uint32_t mask)
{
    glStencilMask(mask);
    record([&](GLStateCache& c) { c.recordStencilMaskSeparate(GL_FRONT_AND_BACK, mask); });
}

void stencilMaskSeparate(uint32_t face, uint32_t mask)
{
    glStencilMaskSeparate(face, mask);
    record([&](GLStateCache& c) { c.recordStencilMaskSeparate(face, mask); });
}

void stencilOp(uint32_t fail, uint32_t zfail, uint32_t zpass)
{
    glStencilOp(fail, zfail, zpass);
    record([&](GLStateCache& c) { c.recordStencilOpSeparate(GL_FRONT_AND_BACK, fail, zfail, zpass); });
}

void stencilOpSeparate(uint32_t face, uint32_t fail, uint32_t zfail, uint32_t zpass)
{
    glStencilOpSeparate(face, fail, zfail, zpass);
    record([&](GLStateCache& c) { c.recordStencilOpSeparate(face, fail, zfail, zpass); });
}

void enableVertexAttribArray(uint32_t index)
{
    glEnableVertexAttribArray(index);
    record([&](GLStateCache& c) { c.recordVertexAttribArray(index, true); });
}

void disableVertexAttribArray(uint32_t index)
{
    glDisableVertexAttribArray(index);
    record([&](GLStateCache& c) { c.recordVertexAttribArray(index, false); });
}

void vertexAttribPointer(uint32_t index, int32_t size, uint32_t type, bool normalized, int32_t stride, uintptr_t offset)
{
    glVertexAttribPointer(index, size, type, normalized, stride, reinterpret_cast<const void*>(offset));
    record([&](GLStateCache& c) { c.recordVertexAttribPointer(index, size, type, normalized, stride, offset); });
}

void deleteBuffers(uint32_t buffer)
{
    glDeleteBuffers(1, &buffer);
    bufferSizes().erase(buffer);
    record([&](GLStateCache& c) { c.recordDeleteBuffer(buffer); });
}

void drawArrays(uint32_t mode, int32_t first, int32_t count)
{
    glDrawArrays(mode, first, count);
    addDrawCall();
}

void drawElements(uint32_t mode, int32_t count, uint32_t type, uintptr_t offset)
{
    glDrawElements(mode, count, type, reinterpret_cast<const void*>(offset));
    addDrawCall();
}

uint32_t genBuffers()
{
    GLuint name = 0;
    glGenBuffers(1, &name);
    // A name GL hands out again (its old context went away) starts without data.
    bufferSizes().erase(name);
    return name;
}

uint32_t genFramebuffers()
{
    GLuint name = 0;
    glGenFramebuffers(1, &name);
    return name;
}

uint32_t genRenderbuffers()
{
    GLuint name = 0;
    glGenRenderbuffers(1, &name);
    return name;
}

uint32_t genTextures()
{
    GLuint name = 0;
    glGenTextures(1, &name);
    return name;
}

void deleteTextures(uint32_t texture) { glDeleteTextures(1, &texture); }
void deleteFramebuffers(uint32_t framebuffer) { glDeleteFramebuffers(1, &framebuffer); }
void deleteRenderbuffers(uint32_t renderbuffer) { glDeleteRenderbuffers(1, &renderbuffer); }

void readPixels(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t format, uint32_t type, void* pixels)
{
    if (!pixels)
        return;
    glReadPixels(x, y, width, height, format, type, pixels);
}

void shaderSource(uint32_t shader, const char* source) { glShaderSource(shader, 1, &source, nullptr); }

namespace {

template <typename GetLength, typename GetLog>
std::string readInfoLog(GetLength getLength, GetLog getLog)
{
    GLint length = 0;
    getLength(&length);
    if (length < 1)
        return {};
    std::string log(size_t(length), '\0');
    GLsizei written = 0;
    getLog(length, &written, log.data());
    log.resize(written > 0 && written <= length ? size_t(written) : 0);
    return log;
}

template <typename GetActive>
bool readActive(uint32_t program, GLenum maxLengthName, GetActive getActive, ActiveInfo& info)
{
    GLint maxLength = 0;
    glGetProgramiv(program, maxLengthName, &maxLength);
    if (maxLength <= 0)
        return false;
    std::string name(size_t(maxLength), '\0');
    GLsizei written = 0;
    GLint size = -1;
    GLenum type = 0;
    getActive(maxLength, &written, &size, &type, name.data());
    if (size < 0) {
        info.name.clear();
        return false;
    }
    name.resize(written > 0 && written <= maxLength ? size_t(written) : 0);
    info.name = std::move(name);
    info.type = type;
    info.size = size;
    return true;
}

} // namespace

std::string getProgramInfoLog(uint32_t program)
{
    return readInfoLog([&](GLint* length) { glGetProgramiv(program, GL_INFO_LOG_LENGTH, length); },
                       [&](GLsizei size, GLsizei* written, char* log) { glGetProgramInfoLog(program, size, written, log); });
}

std::string getShaderInfoLog(uint32_t shader)
{
    return readInfoLog([&](GLint* length) { glGetShaderiv(shader, GL_INFO_LOG_LENGTH, length); },
                       [&](GLsizei size, GLsizei* written, char* log) { glGetShaderInfoLog(shader, size, written, log); });
}

bool getActiveAttrib(uint32_t program, uint32_t index, ActiveInfo& info)
{
    if (program == 0)
        return false;
    return readActive(program, GL_ACTIVE_ATTRIBUTE_MAX_LENGTH,
                      [&](GLsizei length, GLsizei* written, GLint* size, GLenum* type, char* name) {
                          glGetActiveAttrib(program, index, length, written, size, type, name);
                      },
                      info);
}

bool getActiveUniform(uint32_t program, uint32_t index, ActiveInfo& info)
{
    return readActive(program, GL_ACTIVE_UNIFORM_MAX_LENGTH,
                      [&](GLsizei length, GLsizei* written, GLint* size, GLenum* type, char* name) {
                          glGetActiveUniform(program, index, length, written, size, type, name);
                      },
                      info);
}

void pixelStorei(uint32_t name, int32_t value) { glPixelStorei(name, value); }
void clear(uint32_t mask) { glClear(mask); }
uint32_t createProgram() { return glCreateProgram(); }
uint32_t createShader(uint32_t type) { return glCreateShader(type); }
void attachShader(uint32_t program, uint32_t shader) { glAttachShader(program, shader); }
void linkProgram(uint32_t program) { glLinkProgram(program); }
void compileShader(uint32_t shader) { glCompileShader(shader); }
void getProgramiv(uint32_t program, uint32_t name, int32_t* value) { glGetProgramiv(program, name, value); }
void getShaderiv(uint32_t shader, uint32_t name, int32_t* value) { glGetShaderiv(shader, name, value); }
void bindAttribLocation(uint32_t program, uint32_t index, const char* name) { glBindAttribLocation(program, index, name); }
int32_t getAttribLocation(uint32_t program, const char* name) { return glGetAttribLocation(program, name); }
void bufferData(uint32_t target, intptr_t size, const void* data, uint32_t usage)
{
    glBufferData(target, size, data, usage);
    GLStateCache* cache = currentStateCache();
    const uint32_t bound = !cache                          ? 0
        : target == GL_ARRAY_BUFFER                        ? cache->arrayBuffer
        : target == GL_ELEMENT_ARRAY_BUFFER                ? cache->elementArrayBuffer
                                                           : 0;
    if (bound == 0)
        return;
    // What GL holds, not what was asked: a refused or failed call leaves its own size.
    GLint held = 0;
    glGetBufferParameteriv(target, GL_BUFFER_SIZE, &held);
    bufferSizes()[bound] = held;
}

int64_t bufferSize(uint32_t buffer)
{
    auto found = bufferSizes().find(buffer);
    return found == bufferSizes().end() ? -1 : found->second;
}

void copyTexSubImage2D(uint32_t target, int32_t level, int32_t xoffset, int32_t yoffset, int32_t x, int32_t y,
                       int32_t width, int32_t height)
{
    glCopyTexSubImage2D(target, level, xoffset, yoffset, x, y, width, height);
}

void finish() { glFinish(); }

void framebufferRenderbuffer(uint32_t target, uint32_t attachment, uint32_t renderbufferTarget, uint32_t renderbuffer)
{
    glFramebufferRenderbuffer(target, attachment, renderbufferTarget, renderbuffer);
}

void framebufferTexture2D(uint32_t target, uint32_t attachment, uint32_t textureTarget, uint32_t texture, int32_t level)
{
    glFramebufferTexture2D(target, attachment, textureTarget, texture, level);
}

uint32_t checkFramebufferStatus(uint32_t target) { return glCheckFramebufferStatus(target); }
void generateMipmap(uint32_t target) { glGenerateMipmap(target); }
uint32_t getError() { return glGetError(); }
void getIntegerv(uint32_t name, int32_t* value) { glGetIntegerv(name, value); }
int32_t getUniformLocation(uint32_t program, const char* name) { return glGetUniformLocation(program, name); }

void renderbufferStorage(uint32_t target, uint32_t format, int32_t width, int32_t height)
{
    glRenderbufferStorage(target, format, width, height);
}

void texImage2D(uint32_t target, int32_t level, int32_t internalFormat, int32_t width, int32_t height, int32_t border,
                uint32_t format, uint32_t type, const void* pixels)
{
    glTexImage2D(target, level, internalFormat, width, height, border, format, type, pixels);
}

void texSubImage2D(uint32_t target, int32_t level, int32_t xoffset, int32_t yoffset, int32_t width, int32_t height,
                   uint32_t format, uint32_t type, const void* pixels)
{
    glTexSubImage2D(target, level, xoffset, yoffset, width, height, format, type, pixels);
}

void texParameteri(uint32_t target, uint32_t name, int32_t value) { glTexParameteri(target, name, value); }
void uniform1i(int32_t location, int32_t value) { glUniform1i(location, value); }
void uniform2fv(int32_t location, int32_t count, const float* values) { glUniform2fv(location, count, values); }
void uniform4fv(int32_t location, int32_t count, const float* values) { glUniform4fv(location, count, values); }
void deleteProgram(uint32_t program) { glDeleteProgram(program); }
void deleteShader(uint32_t shader) { glDeleteShader(shader); }

uint32_t buildShader(uint32_t type, const char* source, std::string& failure)
{
    const uint32_t shader = createShader(type);
    if (shader == 0) {
        failure.clear();
        return 0;
    }
    shaderSource(shader, source);
    compileShader(shader);
    int32_t status = 0;
    getShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status != GL_TRUE) {
        failure = getShaderInfoLog(shader);
        deleteShader(shader);
        return 0;
    }
    return shader;
}

} // namespace tolvan::gl
