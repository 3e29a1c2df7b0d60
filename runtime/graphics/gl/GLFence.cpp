#include "runtime/graphics/gl/GLFence.h"

#include "base/RuntimeLog.h"

#include <epoxy/gl.h>

#include <cstdint>

namespace tolvan {

GLFence::~GLFence() { reset(); }

GLFence& GLFence::operator=(GLFence&& other) noexcept
{
    if (this != &other) {
        reset();
        sync_ = other.sync_;
        other.sync_ = nullptr;
    }
    return *this;
}

bool GLFence::supported() { return epoxy_gl_version() >= 30 || epoxy_has_gl_extension("GL_APPLE_sync"); }

GLFence GLFence::place()
{
    GLsync sync = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    if (!sync)
        runtimeLog(LogLevel::Debug, "GLFence: glFenceSync failed");
    glFlush();
    return GLFence(sync);
}

void GLFence::wait()
{
    if (!sync_)
        return;
    // A second at a time: a client wait takes no "forever", and a frame never takes that long.
    constexpr uint64_t kOneSecond = 1'000'000'000;
    GLenum status = GL_TIMEOUT_EXPIRED;
    while (status == GL_TIMEOUT_EXPIRED)
        status = glClientWaitSync(static_cast<GLsync>(sync_), GL_SYNC_FLUSH_COMMANDS_BIT, kOneSecond);
    if (status == GL_WAIT_FAILED) {
        runtimeLog(LogLevel::Debug, "GLFence: glClientWaitSync failed");
        glFinish();
    }
    reset();
}

void GLFence::reset()
{
    if (sync_)
        glDeleteSync(static_cast<GLsync>(sync_));
    sync_ = nullptr;
}

} // namespace tolvan
