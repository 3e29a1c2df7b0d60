#pragma once
// A WebGL renderbuffer object.

#include "runtime/graphics/webgl/WebGLObject.h"

namespace tolvan {

class WebGLRenderbuffer : public WebGLObject {
public:
    ~WebGLRenderbuffer() override;
    void ensureJsObject(JSContextRef context) override;
};

} // namespace tolvan
