#include "runtime/bootstrap/GLContextScope.h"

namespace tolvan {

GLContextScope::GLContextScope()
{
    if (GLPlatform* platform = GLPlatform::current())
        otherContext_ = platform->currentContext();
}

void GLContextScope::enter()
{
    GLPlatform* platform = GLPlatform::current();
    if (!platform)
        return;
    otherContext_ = platform->currentContext();
    if (otherContext_.get() != myContext_.get())
        platform->makeCurrent(myContext_);
}

void GLContextScope::exit()
{
    GLPlatform* platform = GLPlatform::current();
    if (!platform)
        return;
    myContext_ = platform->currentContext();
    platform->makeCurrent(otherContext_);
    // The host's context is not kept past the call: the host may drop it meanwhile.
    otherContext_.reset();
}

} // namespace tolvan
