#pragma once
// Base of the WebGL objects a script holds: one GL object name, 0 once the script deleted it
// explicitly, so the destructor never deletes a GL object twice.

#include "runtime/core/NativeObject.h"

#include <cstdint>

namespace tolvan {

class WebGLObject : public NativeObject {
public:
    uint32_t name = 0;

    // Textures and renderbuffers only. A framebuffer that was not bound when the script deleted
    // the object keeps it attached and usable (WebGL 1.0 section 5.14), so the GL name moves
    // here and lives until the last attachment point holding it lets go (WebGLFramebuffer).
    uint32_t keptName = 0;
    int32_t attachmentCount = 0;
    // The GL name for framebuffer work: the live one, or the one kept after a delete.
    uint32_t glName() const { return name ? name : keptName; }
};

} // namespace tolvan
