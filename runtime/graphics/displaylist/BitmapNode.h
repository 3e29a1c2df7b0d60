#pragma once
// Draws one texture region of a bitmap data: stretched, tiled, clipped or sliced by a
// scale-9 grid into up to nine quads.

#include <vector>

#include "runtime/graphics/displaylist/BitmapDataLink.h"
#include "runtime/graphics/displaylist/DisplayNode.h"
#include "runtime/graphics/displaylist/TextureRegion.h"

namespace tolvan {

class BitmapNode : public DisplayNode {
public:
    enum FillMode { Scale = 0, Repeat = 1, Clip = 2 };

    BitmapNode();

    void setWidth(float value) override;
    void setHeight(float value) override;
    float getWidth() override;
    float getHeight() override;
    void measureContentBounds(DisplayRect& out) override;

    void setTexture(BitmapDataRecord* data);
    // Width or height below 0 switches the grid off.
    void setScale9Grid(float gridX, float gridY, float gridWidth, float gridHeight);
    void updateScale9Quads();

    BitmapDataLink bitmapData;
    TextureRegion region;
    DisplayRect grid;
    bool gridEnabled = false;
    std::vector<TextureQuad> sliceQuads;
    bool quadsDirty = true;
    int32_t fillMode = Scale;
};

} // namespace tolvan
