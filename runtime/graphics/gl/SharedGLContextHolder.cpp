#include "runtime/graphics/gl/SharedGLContextHolder.h"

#include "runtime/graphics/gl/GLContextBase.h"

namespace tolvan {

SharedGLContextHolder::SharedGLContextHolder(std::unique_ptr<GLContextBase> context) : context_(std::move(context)) {}

SharedGLContextHolder::~SharedGLContextHolder() = default;

} // namespace tolvan
