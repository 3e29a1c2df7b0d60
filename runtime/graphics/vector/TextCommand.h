#pragma once
// One fillText or strokeText, recorded by the canvas; the vector renderer's back end places it
// as a textured quad when it records it.

#include "runtime/graphics/vector/PathCache.h"
#include "runtime/graphics/vector/VectorTransform.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace tolvan {

class FontFace;
class TextTexture;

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

// A text as the back end draws it: the texture it was rasterized into whole (kept for the same
// text drawn again), and a quad of the bitmap's size over the canvas scale, placed by align and
// baseline, through the matrix. Corners (x, y + h), (x, y), (x + w, y + h), (x + w, y), with
// the bitmap's texture coordinates.
struct PlacedText {
    std::shared_ptr<const TextTexture> texture;
    std::array<VectorVertex, 4> corners{};
};

// False when the text has nothing to draw (no face, no text, no pixels, a matrix that is not
// finite or shows nothing). A text too large to draw whole is drawn only where it lands
// inside the target of viewWidth x viewHeight canvas units.
bool placeTextCommand(const TextCommand& command, PlacedText& placed, float viewWidth, float viewHeight);

// Deletes the cached text textures and drops every cached face (player destruction); the next
// text draw makes them again. The GL context of the texture must be current.
void releaseTextResources();

} // namespace tolvan
