#pragma once
// The plain RGBA texture of the vector back end's own targets and images: LINEAR filters,
// clamped at the edges.

#include <cstdint>

namespace tolvan {

// Binds `texture` to TEXTURE_2D and gives it width x height RGBA bytes (none when `pixels` is
// null) with those parameters; the binding stays.
void specifyLinearTexture(uint32_t texture, int32_t width, int32_t height, const void* pixels);

} // namespace tolvan
