#pragma once
// Clears buffers of the bound framebuffer to GL's initial clear values (colour 0, depth 1.0,
// stencil 0), as a new or presented drawing buffer must be, whatever the script left in force:
// the scissor test and the write masks are set aside and, with the clear values, put back after.

#include <cstdint>

namespace tolvan {

// `mask` is GL's clear mask (COLOR_BUFFER_BIT, DEPTH_BUFFER_BIT, STENCIL_BUFFER_BIT).
void clearToDefaults(uint32_t mask);

} // namespace tolvan
