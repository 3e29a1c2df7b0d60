#include "runtime/graphics/displaylist/MeshNode.h"

#include <algorithm>
#include <cmath>

#include "runtime/graphics/displaylist/BitmapDataRecord.h"

namespace tolvan {

MeshNode::MeshNode()
    : DisplayNode(NodeKind::Mesh)
{
    explicitWidth = -1;
    explicitHeight = -1;
}

void MeshNode::setWidth(float value)
{
    DisplayNode::setWidth(value);
    meshDirty = true;
}

void MeshNode::setHeight(float value)
{
    DisplayNode::setHeight(value);
    meshDirty = true;
}

float MeshNode::getWidth()
{
    if (!bitmapData.get())
        return explicitWidth == -1 ? 0 : explicitWidth;
    return explicitWidth == -1 ? region.bitmapWidth : explicitWidth;
}

float MeshNode::getHeight()
{
    if (!bitmapData.get())
        return explicitHeight == -1 ? 0 : explicitHeight;
    return explicitHeight == -1 ? region.bitmapHeight : explicitHeight;
}

void MeshNode::measureContentBounds(DisplayRect& out) { out = {0, 0, getWidth(), getHeight()}; }

void MeshNode::setTexture(BitmapDataRecord* data)
{
    bitmapData.set(data);
    markDirty(true);
    meshDirty = true;
}

void MeshNode::setData(Array which, const float* values, int32_t count)
{
    std::vector<float>& target = which == Positions ? positions : which == Uvs ? uvs : indices;
    target.assign(values, values + std::max(count, 0));
    markDirty(true);
    meshDirty = true;
}

int32_t MeshNode::vertexCount() const
{
    // 16-bit indices address at most 65,536 vertices.
    return static_cast<int32_t>(std::min({positions.size() / 2, uvs.size() / 2, size_t(65536)}));
}

void MeshNode::updateMeshDrawRecord()
{
    drawRecords.clear();
    triangles.clear();
    markDirty(true);
    BitmapDataRecord* data = bitmapData.get();
    if (!data)
        return;
    const float count = float(vertexCount());
    for (size_t t = 0; t + 3 <= indices.size(); t += 3) {
        const float* tri = indices.data() + t;
        const bool valid = std::all_of(tri, tri + 3, [&](float i) { return i >= 0 && i < count && i == std::floor(i); });
        if (valid)
            triangles.insert(triangles.end(), {uint16_t(tri[0]), uint16_t(tri[1]), uint16_t(tri[2])});
    }
    const TextureRegion& r = region;
    const float sx = r.textureWidth > 0 ? getWidth() / r.textureWidth : 1;
    const float sy = r.textureHeight > 0 ? getHeight() / r.textureHeight : 1;
    drawRecords.push_back({data->id, {{r.bitmapX, r.bitmapY, r.bitmapWidth, r.bitmapHeight, r.offsetX * sx, r.offsetY * sy,
                                       r.bitmapWidth * sx, r.bitmapHeight * sy, r.sourceWidth, r.sourceHeight}}});
    meshDirty = false;
}

} // namespace tolvan
