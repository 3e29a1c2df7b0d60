#pragma once
// The pixels of one glyph drawn alone: premultiplied RGBA trimmed to its ink, and where its
// top-left lies from the pixel the glyph's pen position fell in.

#include "runtime/graphics/text/TextBitmap.h"

#include <cstdint>

namespace tolvan {

struct GlyphBitmap {
    TextBitmap pixels; // empty for a glyph without ink (a space)
    int32_t left = 0;
    int32_t top = 0;
    // Drawn in its own colours (an emoji); otherwise white coverage, for tinting.
    bool colour = false;
};

} // namespace tolvan
