#pragma once
// A GL sync object placed after the commands issued so far in the current context. It signals
// once they are complete; any context of the share group may wait for it or delete it, and the
// owner deletes it exactly once, with a context of that group current.

namespace tolvan {

class GLFence {
public:
    GLFence() = default;
    ~GLFence();
    GLFence(GLFence&& other) noexcept : sync_(other.sync_) { other.sync_ = nullptr; }
    GLFence& operator=(GLFence&& other) noexcept;
    GLFence(const GLFence&) = delete;
    GLFence& operator=(const GLFence&) = delete;

    // Whether the current context has sync objects (ES 3, or ES 2 with GL_APPLE_sync).
    static bool supported();
    // A fence after the current context's commands, which are flushed so the driver starts
    // them now. Empty (logged) when GL makes none; call only where supported().
    static GLFence place();

    explicit operator bool() const { return sync_ != nullptr; }
    // Blocks until the fenced commands are complete, then deletes the fence. Nothing when empty.
    void wait();
    void reset();
    // Hands the sync object (a GLsync) to a new owner that deletes it.
    void* release()
    {
        void* sync = sync_;
        sync_ = nullptr;
        return sync;
    }

private:
    explicit GLFence(void* sync) : sync_(sync) {}

    void* sync_ = nullptr;
};

} // namespace tolvan
