#pragma once
// A WebGL program object. Its two slots only record which shader of each type is attached:
// they keep nothing alive and are never read through. After each successful link it knows
// which attribute locations its executable reads, for the range checks of draws.

#include "runtime/graphics/webgl/WebGLObject.h"

#include <cstdint>
#include <vector>

namespace tolvan {

class WebGLProgram : public WebGLObject {
public:
    ~WebGLProgram() override;
    void ensureJsObject(JSContextRef context) override;
    // Reads the link status and the active attributes of the program just linked in the
    // current GL context. WebGL draws nothing with a program whose last link failed.
    void readAttributeLocations();

    class WebGLShader* vertexShader = nullptr;
    class WebGLShader* fragmentShader = nullptr;
    bool linked = false;
    // Every location an active attribute occupies (a matrix takes one per column).
    std::vector<uint32_t> attributeLocations;
};

} // namespace tolvan
