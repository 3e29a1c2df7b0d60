#pragma once
// Draws a list of textured quads given by script, all from one bitmap data.

#include <vector>

#include "runtime/graphics/displaylist/BitmapDataLink.h"
#include "runtime/graphics/displaylist/DisplayNode.h"
#include "runtime/graphics/displaylist/TextureRegion.h"

namespace tolvan {

class BitmapQuadsNode : public DisplayNode {
public:
    BitmapQuadsNode();

    void measureContentBounds(DisplayRect& out) override;
    // `values` holds `count` quads of 10 floats; with no bitmap data no quad is kept.
    void setQuads(BitmapDataRecord* data, const float* values, int32_t count);

    BitmapDataLink bitmapData;
    std::vector<QuadRecord> quads;
};

} // namespace tolvan
