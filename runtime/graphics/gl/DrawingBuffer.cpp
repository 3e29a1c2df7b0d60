#include "runtime/graphics/gl/DrawingBuffer.h"

#include "base/RuntimeLog.h"
#include "runtime/core/ScreenMetrics.h"
#include "runtime/graphics/gl/GLCalls.h"
#include "runtime/graphics/gl/GLContextBase.h"

#include <epoxy/gl.h>

#include <string>

namespace tolvan {
namespace {

const char* const kVertexSource = "attribute vec4 a_position; attribute vec2 a_coord; varying vec2 v_coord; void main() "
                                  "{ gl_Position = a_position; v_coord = a_coord; }";
const char* const kFragmentSource = "precision mediump float; varying vec2 v_coord; uniform sampler2D texture; void "
                                    "main() { gl_FragColor = texture2D(texture, v_coord); }";

// x, y, u, v per vertex, drawn as a triangle strip: first for textures whose first row is the
// bottom one (GL's order), then for textures whose first row is the top one (a 2D canvas).
const float kQuad[32] = {-1, 1, 0, 1, -1, -1, 0, 0, 1, 1, 1, 1, 1, -1, 1, 0,
                         -1, 1, 0, 0, -1, -1, 0, 1, 1, 1, 1, 0, 1, -1, 1, 1};
constexpr int32_t kStride = 16;
constexpr uintptr_t kTopRowFirstOffset = 64;
constexpr size_t kMaxLoggedInfo = 200;

} // namespace

DrawingBuffer::DrawingBuffer(GLContextBase* context) : context_(context) { init(); }

DrawingBuffer::~DrawingBuffer()
{
    // Runs with a context of the share group current (the owning context makes sure of it).
    if (vertexBuffer_)
        gl::deleteBuffers(vertexBuffer_);
    if (program_)
        gl::deleteProgram(program_);
    if (vertexShader_)
        gl::deleteShader(vertexShader_);
    if (fragmentShader_)
        gl::deleteShader(fragmentShader_);
}

uint32_t DrawingBuffer::createShader(uint32_t type, const char* source)
{
    std::string info;
    const uint32_t shader = gl::buildShader(type, source, info);
    if (shader == 0 && !info.empty()) {
        if (info.size() > kMaxLoggedInfo)
            info.resize(kMaxLoggedInfo);
        runtimeLog(LogLevel::Warning, "DrawingBuffer::createShader fail: %s", info.c_str());
    }
    return shader;
}

const char* DrawingBuffer::vertexShaderSource() { return kVertexSource; }

bool DrawingBuffer::init()
{
    context_->makeContextCurrent();
    vertexShader_ = createShader(GL_VERTEX_SHADER, kVertexSource);
    if (!vertexShader_) {
        runtimeLog(LogLevel::Error, "DrawingBuffer create GL_VERTEX_SHADER failed");
        return false;
    }
    fragmentShader_ = createShader(GL_FRAGMENT_SHADER, kFragmentSource);
    if (!fragmentShader_) {
        runtimeLog(LogLevel::Error, "DrawingBuffer create GL_FRAGMENT_SHADER failed");
        return false;
    }
    program_ = gl::createProgram();
    if (!program_) {
        runtimeLog(LogLevel::Error, "DrawingBuffer create program failed");
        return false;
    }
    gl::attachShader(program_, vertexShader_);
    gl::attachShader(program_, fragmentShader_);
    gl::linkProgram(program_);
    int32_t linked = 0;
    gl::getProgramiv(program_, GL_LINK_STATUS, &linked);
    if (linked != 1) {
        runtimeLog(LogLevel::Error, "DrawingBuffer linkProgram failed");
        return false;
    }

    vertexBuffer_ = gl::genBuffers();
    positionLocation_ = gl::getAttribLocation(program_, "a_position");
    coordLocation_ = gl::getAttribLocation(program_, "a_coord");
    gl::bindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    gl::bufferData(GL_ARRAY_BUFFER, sizeof kQuad, kQuad, GL_STATIC_DRAW);

    gl::clearColor(0, 0, 0, 0);
    gl::enable(GL_CULL_FACE);
    gl::cullFace(GL_BACK);
    gl::disable(GL_DEPTH_TEST);
    gl::disable(GL_SCISSOR_TEST);
    gl::disable(GL_STENCIL_TEST);
    gl::disable(GL_BLEND);
    gl::viewport(0, 0, screenMetrics().canvasWidth(), screenMetrics().canvasHeight());

    gl::useProgram(program_);
    for (int32_t location : {positionLocation_, coordLocation_}) {
        if (location >= 0)
            gl::enableVertexAttribArray(uint32_t(location));
    }
    if (positionLocation_ >= 0)
        gl::vertexAttribPointer(uint32_t(positionLocation_), 2, GL_FLOAT, false, kStride, 0);
    if (coordLocation_ >= 0)
        gl::vertexAttribPointer(uint32_t(coordLocation_), 2, GL_FLOAT, false, kStride, 8);
    gl::pixelStorei(GL_UNPACK_ALIGNMENT, 1);

    context_->makeContextCurrent();
    gl::bindFramebuffer(GL_FRAMEBUFFER, context_->getDefaultFramebuffer());
    return true;
}

void DrawingBuffer::bindTexture(uint32_t texture, bool topRowFirst)
{
    context_->makeContextCurrent();
    gl::pixelStorei(GL_UNPACK_ALIGNMENT, 1);
    texture_ = texture;
    topRowFirst_ = topRowFirst;
    gl::activeTexture(GL_TEXTURE0);
    gl::bindTexture(GL_TEXTURE_2D, texture);
}

void DrawingBuffer::draw()
{
    context_->makeContextCurrent();
    gl::bindFramebuffer(GL_FRAMEBUFFER, context_->getDefaultFramebuffer());
    const ScreenMetrics& metrics = screenMetrics();
    gl::viewport(truncToInt32(metrics.canvasScreenOffsetX()), truncToInt32(metrics.canvasScreenOffsetY()),
                 metrics.canvasWidth(), metrics.canvasHeight());
    gl::bindTexture(GL_TEXTURE_2D, texture_);
    gl::bindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    gl::useProgram(program_);
    const uintptr_t quad = topRowFirst_ ? kTopRowFirstOffset : 0;
    if (positionLocation_ >= 0)
        gl::vertexAttribPointer(uint32_t(positionLocation_), 2, GL_FLOAT, false, kStride, quad);
    if (coordLocation_ >= 0)
        gl::vertexAttribPointer(uint32_t(coordLocation_), 2, GL_FLOAT, false, kStride, quad + 8);
    gl::clear(GL_COLOR_BUFFER_BIT);
    gl::drawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

} // namespace tolvan
