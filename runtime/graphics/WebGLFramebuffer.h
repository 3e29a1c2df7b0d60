#pragma once
// A WebGL framebuffer object. Framebuffers are not shared between GL contexts, so it
// remembers the one that made it and is deleted there; the context that made it clears that
// link when it goes first (the name then went with it).

#include "runtime/graphics/WebGLObject.h"

#include <memory>

namespace tolvan {

class GLContextBase;

class WebGLFramebuffer : public WebGLObject {
public:
    ~WebGLFramebuffer() override;
    void ensureJsObject(JSContextRef context) override;

    // The GL context that made it; empty once that context is gone.
    std::shared_ptr<GLContextBase*> glContext;
};

} // namespace tolvan
