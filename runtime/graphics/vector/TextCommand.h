#pragma once
// One fillText or strokeText, recorded by the canvas and drawn by the text rasterizer when the
// vector renderer's back end reaches it at the flush.

#include "runtime/graphics/vector/VectorTransform.h"

#include <cstdint>
#include <memory>
#include <string>

namespace tolvan {

class FontFace;

struct TextCommand {
    std::shared_ptr<FontFace> face; // already enlarged by scale
    uint32_t rgb = 0; // 0x00RRGGBB: the canvas colour without its alpha byte
    float x = 0, y = 0;
    std::string text;
    bool stroke = false;
    VectorTransform transform = transform2d::identity();
    int64_t align = 0;    // 0 left, 1 center, 2 right
    int64_t baseline = 0; // 0 alphabetic, 1 top, 2 hanging, 3 middle, 4 ideographic, 5 bottom
    float scale = 1;
};

// Draws the command now, with the back end's program bound, blending set and no buffers
// bound: the text is rasterized whole into a texture (kept for the same text drawn again) and
// drawn as one quad of its bitmap's size over the canvas scale, placed by align and baseline.
void drawTextCommand(TextCommand& command, float viewWidth, float viewHeight, bool flip);

// Deletes the cached text textures and drops every cached face (player destruction); the next
// text draw makes them again. The GL context of the texture must be current.
void releaseTextResources();

} // namespace tolvan
