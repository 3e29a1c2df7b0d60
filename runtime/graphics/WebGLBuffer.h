#pragma once
// A WebGL buffer object.

#include "runtime/graphics/WebGLObject.h"

namespace tolvan {

class WebGLBuffer : public WebGLObject {
public:
    ~WebGLBuffer() override;
    void ensureJsObject(JSContextRef context) override;
};

} // namespace tolvan
