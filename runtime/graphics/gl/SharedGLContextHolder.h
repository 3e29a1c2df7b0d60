#pragma once
// A counted holder of the offscreen GL context that 2D canvases share; the last reference
// destroys the context. Scripts never see it.

#include "runtime/core/NativeObject.h"

#include <memory>

namespace tolvan {

class GLContextBase;

class SharedGLContextHolder : public NativeObject {
public:
    explicit SharedGLContextHolder(std::unique_ptr<GLContextBase> context);
    ~SharedGLContextHolder() override;

    GLContextBase* context() const { return context_.get(); }

private:
    std::unique_ptr<GLContextBase> context_;
};

} // namespace tolvan
