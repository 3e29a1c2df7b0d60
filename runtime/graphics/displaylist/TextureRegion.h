#pragma once
// Where a node's picture lies in its bitmap data's texture (command 167 fills it).

#include <cstdint>

namespace tolvan {

struct TextureRegion {
    float bitmapX = 0;
    float bitmapY = 0;
    float bitmapWidth = 0;
    float bitmapHeight = 0;
    float offsetX = 0;
    float offsetY = 0;
    float textureWidth = 0;
    float textureHeight = 0;
    float sourceWidth = 0;
    float sourceHeight = 0;
    int32_t rotated = 0;
};

// Source x, y, width, height, destination x, y, width, height, source texture width, height.
struct TextureQuad {
    float values[10] = {};
};

// A quad tagged with the bitmap data it draws from.
struct QuadRecord {
    uint32_t bitmapDataId = 0;
    TextureQuad quad;
};

} // namespace tolvan
