#pragma once
// A WebGL framebuffer object. Framebuffers are not shared between GL contexts, so it
// remembers the one that made it and is deleted there; the context that made it clears that
// link when it goes first (the name then went with it).

#include "runtime/graphics/webgl/WebGLObject.h"

#include <memory>

namespace tolvan {

class GLContextBase;

class WebGLFramebuffer : public WebGLObject {
public:
    ~WebGLFramebuffer() override;
    void ensureJsObject(JSContextRef context) override;

    // The GL context that made it, or none once it is gone.
    GLContextBase* maker() const;

    // A WebGL context's own GL context, emptied when that goes.
    std::shared_ptr<GLContextBase*> glContext;
    // Made on the screen context, which lives as long as the runtime's graphics environment.
    bool madeOnScreen = false;
};

} // namespace tolvan
