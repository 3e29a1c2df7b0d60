#pragma once
// The runtime's own GL calls: one thin function per OpenGL ES 2.0 entry point, named after it.
// Each makes the GL call and adds at most one duty: it records the state it set into the
// current GLStateCache, counts a draw call, or turns a name or string interface into a
// simpler one. No wrapper checks GL errors or reads state back. GL types are spelled as
// fixed-width integers here so that this header stays free of GL headers.

#include <cstdint>
#include <string>

namespace tolvan::gl {

// Record into the current cache.
void activeTexture(uint32_t unit);
void bindTexture(uint32_t target, uint32_t texture);
void bindBuffer(uint32_t target, uint32_t buffer);
void bindFramebuffer(uint32_t target, uint32_t framebuffer);
void bindRenderbuffer(uint32_t target, uint32_t renderbuffer);
void useProgram(uint32_t program);
void enable(uint32_t cap);
void disable(uint32_t cap);
void blendFunc(uint32_t src, uint32_t dst);
void blendFuncSeparate(uint32_t srcRGB, uint32_t dstRGB, uint32_t srcAlpha, uint32_t dstAlpha);
void colorMask(bool r, bool g, bool b, bool a);
void clearColor(float r, float g, float b, float a);
void cullFace(uint32_t mode);
void frontFace(uint32_t mode);
void scissor(int32_t x, int32_t y, int32_t width, int32_t height);
void viewport(int32_t x, int32_t y, int32_t width, int32_t height);
void stencilFunc(uint32_t func, int32_t ref, uint32_t mask);
void stencilFuncSeparate(uint32_t face, uint32_t func, int32_t ref, uint32_t mask);
void stencilMask(uint32_t mask);
void stencilMaskSeparate(uint32_t face, uint32_t mask);
void stencilOp(uint32_t fail, uint32_t zfail, uint32_t zpass);
void stencilOpSeparate(uint32_t face, uint32_t fail, uint32_t zfail, uint32_t zpass);
void enableVertexAttribArray(uint32_t index);
void disableVertexAttribArray(uint32_t index);
void vertexAttribPointer(uint32_t index, int32_t size, uint32_t type, bool normalized, int32_t stride,
                         uintptr_t offset);

// Deletes one buffer and clears the cache's bindings of it.
void deleteBuffers(uint32_t buffer);

// Count a draw call.
void drawArrays(uint32_t mode, int32_t first, int32_t count);
void drawElements(uint32_t mode, int32_t count, uint32_t type, uintptr_t offset);

// One name each; 0 when GL gave none.
uint32_t genBuffers();
uint32_t genFramebuffers();
uint32_t genRenderbuffers();
uint32_t genTextures();
// One name each. The cache's texture fields are not touched.
void deleteTextures(uint32_t texture);
void deleteFramebuffers(uint32_t framebuffer);
void deleteRenderbuffers(uint32_t renderbuffer);

// No GL call when there is nowhere to write.
void readPixels(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t format, uint32_t type, void* pixels);
// One NUL-terminated source string.
void shaderSource(uint32_t shader, const char* source);
std::string getProgramInfoLog(uint32_t program);
std::string getShaderInfoLog(uint32_t shader);

struct ActiveInfo {
    std::string name;
    uint32_t type = 0;
    int32_t size = 0;
};
bool getActiveAttrib(uint32_t program, uint32_t index, ActiveInfo& info);
bool getActiveUniform(uint32_t program, uint32_t index, ActiveInfo& info);

// Forwarded unchanged.
void pixelStorei(uint32_t name, int32_t value);
void clear(uint32_t mask);
uint32_t createProgram();
uint32_t createShader(uint32_t type);
void attachShader(uint32_t program, uint32_t shader);
void linkProgram(uint32_t program);
void compileShader(uint32_t shader);
// A compiled shader of `type` from `source`, or 0: a compile failure deletes the shader and
// puts its info log in `failure`; without a shader object `failure` is empty.
uint32_t buildShader(uint32_t type, const char* source, std::string& failure);
void getProgramiv(uint32_t program, uint32_t name, int32_t* value);
void getShaderiv(uint32_t shader, uint32_t name, int32_t* value);
void bindAttribLocation(uint32_t program, uint32_t index, const char* name);
int32_t getAttribLocation(uint32_t program, const char* name);
// Records the size GL gave the buffer bound to ARRAY_BUFFER or ELEMENT_ARRAY_BUFFER.
void bufferData(uint32_t target, intptr_t size, const void* data, uint32_t usage);
// Bytes of a buffer as its last bufferData left it; -1 for a name with no record (never
// filled through this layer, deleted, or bound elsewhere than the two targets).
int64_t bufferSize(uint32_t buffer);
void copyTexSubImage2D(uint32_t target, int32_t level, int32_t xoffset, int32_t yoffset, int32_t x, int32_t y,
                       int32_t width, int32_t height);
void finish();
void framebufferRenderbuffer(uint32_t target, uint32_t attachment, uint32_t renderbufferTarget, uint32_t renderbuffer);
void framebufferTexture2D(uint32_t target, uint32_t attachment, uint32_t textureTarget, uint32_t texture, int32_t level);
uint32_t checkFramebufferStatus(uint32_t target);
void generateMipmap(uint32_t target);
uint32_t getError();
void getIntegerv(uint32_t name, int32_t* value);
int32_t getUniformLocation(uint32_t program, const char* name);
void renderbufferStorage(uint32_t target, uint32_t format, int32_t width, int32_t height);
void texImage2D(uint32_t target, int32_t level, int32_t internalFormat, int32_t width, int32_t height, int32_t border,
                uint32_t format, uint32_t type, const void* pixels);
void texSubImage2D(uint32_t target, int32_t level, int32_t xoffset, int32_t yoffset, int32_t width, int32_t height,
                   uint32_t format, uint32_t type, const void* pixels);
void texParameteri(uint32_t target, uint32_t name, int32_t value);
void uniform1i(int32_t location, int32_t value);
void uniform2fv(int32_t location, int32_t count, const float* values);
void uniform4fv(int32_t location, int32_t count, const float* values);
void deleteProgram(uint32_t program);
void deleteShader(uint32_t shader);

} // namespace tolvan::gl
