#pragma once
// A WebGL shader object with the type it was made with (unchecked).

#include "runtime/graphics/webgl/WebGLObject.h"

namespace tolvan {

class WebGLShader : public WebGLObject {
public:
    ~WebGLShader() override;
    void ensureJsObject(JSContextRef context) override;
    uint32_t type = 0;
};

} // namespace tolvan
