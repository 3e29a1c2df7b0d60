#pragma once
// A textured triangle mesh: positions, texture coordinates and indices from script, and the
// draw record the renderer maps them through.

#include <vector>

#include "runtime/graphics/displaylist/BitmapDataLink.h"
#include "runtime/graphics/displaylist/DisplayNode.h"
#include "runtime/graphics/displaylist/TextureRegion.h"

namespace tolvan {

class MeshNode : public DisplayNode {
public:
    enum Array { Positions = 144, Uvs = 145, Indices = 146 };

    MeshNode();

    void setWidth(float value) override;
    void setHeight(float value) override;
    float getWidth() override;
    float getHeight() override;
    void measureContentBounds(DisplayRect& out) override;

    void setTexture(BitmapDataRecord* data);
    void setData(Array which, const float* values, int32_t count);
    // Rebuilds the draw record and the checked triangle list.
    void updateMeshDrawRecord();
    // Vertices that have both a position and a texture coordinate.
    int32_t vertexCount() const;

    std::vector<float> positions;
    std::vector<float> uvs;
    std::vector<float> indices;
    BitmapDataLink bitmapData;
    TextureRegion region;
    std::vector<QuadRecord> drawRecords;
    // Whole triangles whose three indices name existing vertices; others are dropped.
    std::vector<uint16_t> triangles;
    bool meshDirty = true;
};

} // namespace tolvan
