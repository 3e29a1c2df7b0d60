#pragma once
// A WebGL renderbuffer object.

#include "runtime/graphics/webgl/WebGLObject.h"

#include <cstdint>

namespace tolvan {

class WebGLRenderbuffer : public WebGLObject {
public:
    ~WebGLRenderbuffer() override;
    void ensureJsObject(JSContextRef context) override;

    // The storage renderbufferStorage gave it: the format as the script named it (DEPTH_STENCIL
    // for the packed one) and its size; 0 before any.
    uint32_t internalFormat = 0;
    int32_t width = 0;
    int32_t height = 0;
};

} // namespace tolvan
