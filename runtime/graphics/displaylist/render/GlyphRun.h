#pragma once
// A text node laid out as glyph quads: each glyph's place in the node's space, its place on a
// glyph atlas page, and the colour it is tinted with. Kept on the node between frames and
// laid out again when the text, the scale or the atlas changes.

#include "runtime/graphics/displaylist/RenderCache.h"
#include "runtime/graphics/displaylist/render/Renderer.h"

#include <cstdint>
#include <vector>

namespace tolvan {

class GlyphRun : public RenderCache {
public:
    struct Quad {
        QuadSource source;
        uint32_t texture = 0;
        uint32_t tint = 0; // RGBA; white for a colour glyph
    };

    std::vector<Quad> quads;
    uint64_t generation = 0; // of the glyph atlas the places were looked up in
    float scaleX = 0;
    float scaleY = 0;
    int32_t unchangedFrames = 0; // drawn since the last lay-out
};

} // namespace tolvan
