#include "runtime/graphics/overlay/OverlayQuad.h"

#include "base/RuntimeLog.h"
#include "runtime/core/ScreenMetrics.h"
#include "runtime/graphics/gl/DrawingBuffer.h"
#include "runtime/graphics/gl/GLContextBase.h"

#include <epoxy/gl.h>

#include <array>

namespace tolvan {
namespace {

// With the drawing buffer's vertex shader: a fragment shader that scales by a global alpha.
const char* const kFragmentSource = "precision mediump float; varying vec2 v_coord; uniform sampler2D texture; uniform "
                                    "float u_alpha; void main() { gl_FragColor = texture2D(texture, v_coord) * u_alpha; }";
constexpr GLsizei kStride = 16;

// One vertex attribute array as GL has it.
struct SavedAttrib {
    GLint enabled = 0, size = 4, type = GL_FLOAT, normalized = 0, stride = 0, buffer = 0;
    void* offset = nullptr;

    void save(GLuint index)
    {
        glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_SIZE, &size);
        glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_TYPE, &type);
        glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &normalized);
        glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
        glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &buffer);
        glGetVertexAttribPointerv(index, GL_VERTEX_ATTRIB_ARRAY_POINTER, &offset);
    }
    void restore(GLuint index) const
    {
        glBindBuffer(GL_ARRAY_BUFFER, GLuint(buffer));
        glVertexAttribPointer(index, size, GLenum(type), normalized ? GL_TRUE : GL_FALSE, stride, offset);
        if (enabled)
            glEnableVertexAttribArray(index);
        else
            glDisableVertexAttribArray(index);
    }
};

// Everything the draw changes, read from GL before it and written back after it.
struct SavedState {
    GLint program = 0, arrayBuffer = 0, framebuffer = 0, texture = 0;
    std::array<GLint, 4> viewport{};
    std::array<GLfloat, 4> clearColor{};
    std::array<GLboolean, 4> colorMask{};
    GLint blendSrcRGB = GL_ONE, blendDstRGB = GL_ZERO, blendSrcAlpha = GL_ONE, blendDstAlpha = GL_ZERO;
    std::array<GLboolean, 5> switches{};

    static constexpr std::array<GLenum, 5> kSwitches{GL_BLEND, GL_SCISSOR_TEST, GL_DEPTH_TEST, GL_STENCIL_TEST,
                                                     GL_CULL_FACE};

    void save()
    {
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
        glGetIntegerv(GL_VIEWPORT, viewport.data());
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColor.data());
        glGetBooleanv(GL_COLOR_WRITEMASK, colorMask.data());
        glGetIntegerv(GL_BLEND_SRC_RGB, &blendSrcRGB);
        glGetIntegerv(GL_BLEND_DST_RGB, &blendDstRGB);
        glGetIntegerv(GL_BLEND_SRC_ALPHA, &blendSrcAlpha);
        glGetIntegerv(GL_BLEND_DST_ALPHA, &blendDstAlpha);
        for (size_t i = 0; i < kSwitches.size(); ++i)
            switches[i] = glIsEnabled(kSwitches[i]);
    }
    void restore() const
    {
        glUseProgram(GLuint(program));
        glBindBuffer(GL_ARRAY_BUFFER, GLuint(arrayBuffer));
        glBindFramebuffer(GL_FRAMEBUFFER, GLuint(framebuffer));
        glBindTexture(GL_TEXTURE_2D, GLuint(texture));
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        glClearColor(clearColor[0], clearColor[1], clearColor[2], clearColor[3]);
        glColorMask(colorMask[0], colorMask[1], colorMask[2], colorMask[3]);
        glBlendFuncSeparate(GLenum(blendSrcRGB), GLenum(blendDstRGB), GLenum(blendSrcAlpha), GLenum(blendDstAlpha));
        for (size_t i = 0; i < kSwitches.size(); ++i) {
            if (switches[i])
                glEnable(kSwitches[i]);
            else
                glDisable(kSwitches[i]);
        }
    }
};

void setTextureParameters()
{
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// Uploads with a tight row alignment, putting the bound texture and the alignment back.
template <typename Upload>
void withTexture(uint32_t texture, Upload upload)
{
    GLint previous = 0, alignment = 4;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    upload();
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    glBindTexture(GL_TEXTURE_2D, GLuint(previous));
}

} // namespace

OverlayQuad::~OverlayQuad() { release(); }

bool OverlayQuad::build(const char* owner)
{
    if (program_)
        return true;
    if (failed_)
        return false;
    failed_ = true;
    vertexShader_ = DrawingBuffer::createShader(GL_VERTEX_SHADER, DrawingBuffer::vertexShaderSource());
    if (!vertexShader_) {
        runtimeLog(LogLevel::Error, "%s create GL_VERTEX_SHADER failed", owner);
        return false;
    }
    fragmentShader_ = DrawingBuffer::createShader(GL_FRAGMENT_SHADER, kFragmentSource);
    if (!fragmentShader_) {
        runtimeLog(LogLevel::Error, "%s create GL_FRAGMENT_SHADER failed", owner);
        return false;
    }
    const GLuint program = glCreateProgram();
    if (!program) {
        runtimeLog(LogLevel::Error, "%s create program failed", owner);
        return false;
    }
    glAttachShader(program, vertexShader_);
    glAttachShader(program, fragmentShader_);
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        glDeleteProgram(program);
        runtimeLog(LogLevel::Error, "%s linkProgram failed", owner);
        return false;
    }
    program_ = program;
    glGenBuffers(1, &vertexBuffer_);
    positionLocation_ = glGetAttribLocation(program_, "a_position");
    coordLocation_ = glGetAttribLocation(program_, "a_coord");
    alphaLocation_ = glGetUniformLocation(program_, "u_alpha");
    failed_ = false;
    return true;
}

void OverlayQuad::release()
{
    if (vertexBuffer_)
        glDeleteBuffers(1, &vertexBuffer_);
    if (program_)
        glDeleteProgram(program_);
    if (vertexShader_)
        glDeleteShader(vertexShader_);
    if (fragmentShader_)
        glDeleteShader(fragmentShader_);
    vertexBuffer_ = program_ = vertexShader_ = fragmentShader_ = 0;
    failed_ = false;
}

void OverlayQuad::draw(GLContextBase& screen, uint32_t texture, float x, float y, float width, float height,
                       float alpha, bool clear)
{
    if (!program_ && !clear)
        return;
    SavedState saved;
    saved.save();
    std::array<SavedAttrib, 2> attribs;
    if (program_) {
        attribs[0].save(GLuint(positionLocation_));
        attribs[1].save(GLuint(coordLocation_));
    }

    glBindFramebuffer(GL_FRAMEBUFFER, screen.getDefaultFramebuffer());
    glViewport(0, 0, screenMetrics().screenPixelWidth(), screenMetrics().screenPixelHeight());
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    for (GLenum off : {GL_SCISSOR_TEST, GL_DEPTH_TEST, GL_STENCIL_TEST, GL_CULL_FACE})
        glDisable(off);
    if (clear) {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    if (program_ && texture && width > 0 && height > 0) {
        const float quad[16] = {x, y, 0, 1, x, y + height, 0, 0, x + width, y, 1, 1, x + width, y + height, 1, 0};
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
        glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
        glBindTexture(GL_TEXTURE_2D, texture);
        glUseProgram(program_);
        glEnableVertexAttribArray(GLuint(positionLocation_));
        glEnableVertexAttribArray(GLuint(coordLocation_));
        glVertexAttribPointer(GLuint(positionLocation_), 2, GL_FLOAT, GL_FALSE, kStride, nullptr);
        glVertexAttribPointer(GLuint(coordLocation_), 2, GL_FLOAT, GL_FALSE, kStride, reinterpret_cast<void*>(8));
        glUniform1f(alphaLocation_, alpha);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }

    if (program_) {
        attribs[0].restore(GLuint(positionLocation_));
        attribs[1].restore(GLuint(coordLocation_));
    }
    saved.restore();
}

uint32_t makeOverlayTexture(const uint8_t* rgba, int32_t width, int32_t height)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    if (!texture)
        return 0;
    withTexture(texture, [&] {
        setTextureParameters();
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    });
    return texture;
}

void updateOverlayTexture(uint32_t texture, const uint8_t* rgba, int32_t width, int32_t height)
{
    withTexture(texture, [&] { glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba); });
}

} // namespace tolvan
