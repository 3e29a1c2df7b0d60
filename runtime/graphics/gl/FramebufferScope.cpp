#include "runtime/graphics/gl/FramebufferScope.h"

#include "runtime/graphics/gl/GLCalls.h"
#include "runtime/graphics/gl/GLContextBase.h"

#include <epoxy/gl.h>

namespace tolvan {

FramebufferScope::~FramebufferScope()
{
    if (!context_ || !context_->valid())
        return;
    // Framebuffer names belong to one context: bind in the scope's own.
    context_->makeContextCurrent();
    gl::bindFramebuffer(GL_FRAMEBUFFER, context_->stateCache().framebuffer);
    context_->applyViewportAndScissor(true);
}

} // namespace tolvan
