#include "runtime/graphics/displaylist/BitmapQuadsNode.h"

#include <algorithm>

#include "runtime/graphics/displaylist/BitmapDataRecord.h"

namespace tolvan {

BitmapQuadsNode::BitmapQuadsNode()
    : DisplayNode(NodeKind::BitmapQuads)
{
}

void BitmapQuadsNode::measureContentBounds(DisplayRect& out) { out = {0, 0, explicitWidth, explicitHeight}; }

void BitmapQuadsNode::setQuads(BitmapDataRecord* data, const float* values, int32_t count)
{
    quads.clear();
    markDirty(true);
    bitmapData.set(data);
    if (!data)
        return;
    quads.resize(static_cast<size_t>(std::max(count, 0)));
    for (size_t i = 0; i < quads.size(); ++i) {
        quads[i].bitmapDataId = data->id;
        std::copy(values + i * 10, values + i * 10 + 10, quads[i].quad.values);
    }
}

} // namespace tolvan
