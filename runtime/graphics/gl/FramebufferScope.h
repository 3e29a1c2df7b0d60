#pragma once
// Puts a context's recorded framebuffer binding, viewport and scissor back into GL when the
// scope ends: the runtime's own drawing may bind what it likes inside.

namespace tolvan {

class GLContextBase;

class FramebufferScope {
public:
    explicit FramebufferScope(GLContextBase* context) : context_(context) {}
    ~FramebufferScope();
    FramebufferScope(const FramebufferScope&) = delete;
    FramebufferScope& operator=(const FramebufferScope&) = delete;

private:
    GLContextBase* context_;
};

} // namespace tolvan
