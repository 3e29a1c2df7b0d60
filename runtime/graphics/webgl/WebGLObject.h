#pragma once
// Base of the WebGL objects a script holds: one GL object name, 0 once the script deleted it
// explicitly, so the destructor never deletes a GL object twice.

#include "runtime/core/NativeObject.h"

#include <cstdint>

namespace tolvan {

class WebGLObject : public NativeObject {
public:
    uint32_t name = 0;
};

} // namespace tolvan
