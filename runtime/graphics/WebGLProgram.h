#pragma once
// A WebGL program object. Its two slots only record which shader of each type is attached: they keep nothing alive and are never read through.

#include "runtime/graphics/WebGLObject.h"

namespace tolvan {

class WebGLProgram : public WebGLObject {
public:
    ~WebGLProgram() override;
    void ensureJsObject(JSContextRef context) override;
    class WebGLShader* vertexShader = nullptr;
    class WebGLShader* fragmentShader = nullptr;
};

} // namespace tolvan
