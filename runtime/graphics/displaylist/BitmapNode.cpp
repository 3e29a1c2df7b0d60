#include "runtime/graphics/displaylist/BitmapNode.h"

#include <cmath>

namespace tolvan {

BitmapNode::BitmapNode()
    : DisplayNode(NodeKind::Bitmap)
{
    explicitWidth = -1;
    explicitHeight = -1;
    sliceQuads.reserve(9);
}

void BitmapNode::setWidth(float value)
{
    DisplayNode::setWidth(value);
    quadsDirty = true;
}

void BitmapNode::setHeight(float value)
{
    DisplayNode::setHeight(value);
    quadsDirty = true;
}

float BitmapNode::getWidth()
{
    if (!bitmapData.get())
        return explicitWidth == -1 ? 0 : explicitWidth;
    return explicitWidth == -1 ? region.textureWidth : explicitWidth;
}

float BitmapNode::getHeight()
{
    if (!bitmapData.get())
        return explicitHeight == -1 ? 0 : explicitHeight;
    return explicitHeight == -1 ? region.textureHeight : explicitHeight;
}

void BitmapNode::measureContentBounds(DisplayRect& out) { out = {0, 0, getWidth(), getHeight()}; }

void BitmapNode::setTexture(BitmapDataRecord* data)
{
    bitmapData.set(data);
    markDirty(true);
    quadsDirty = true;
}

void BitmapNode::setScale9Grid(float gridX, float gridY, float gridWidth, float gridHeight)
{
    if (gridWidth < 0 || gridHeight < 0) {
        gridEnabled = false;
    } else {
        grid = {gridX, gridY, gridWidth, gridHeight};
        gridEnabled = true;
    }
    markDirty(true);
    quadsDirty = true;
}

void BitmapNode::updateScale9Quads()
{
    const TextureRegion& r = region;
    sliceQuads.clear();
    const float w = getWidth() - (r.textureWidth - r.bitmapWidth);
    const float h = getHeight() - (r.textureHeight - r.bitmapHeight);
    const float gx = grid.x - r.offsetX;
    const float gy = grid.y - r.offsetY;
    float gw = grid.width;
    float gh = grid.height;
    float t = gy;
    if (gh == 0) {
        gh = 1;
        if (r.bitmapHeight <= gy)
            t = gy - 1;
    }
    float l = gx;
    if (gw == 0) {
        gw = 1;
        if (r.bitmapWidth <= gx)
            l = gx - 1;
    }
    const float right = r.bitmapWidth - l - gw;
    const float bottom = r.bitmapHeight - t - gh;
    const bool fits = t + bottom <= h && l + right <= w;
    if (!fits || std::isnan(t + bottom + l + right + w + h)) {
        sliceQuads.push_back({{r.bitmapX, r.bitmapY, r.bitmapWidth, r.bitmapHeight, r.offsetX, r.offsetY, w, h, r.sourceWidth, r.sourceHeight}});
        return;
    }
    const float sourceX[3] = {r.bitmapX, r.bitmapX + l, r.bitmapX + l + gw};
    const float sourceW[3] = {l, gw, right};
    const float destX[3] = {r.offsetX, r.offsetX + gx, r.offsetX + w - right};
    const float destW[3] = {gx, w - gx - right, right};
    const float sourceY[3] = {r.bitmapY, r.bitmapY + t, r.bitmapY + t + gh};
    const float sourceH[3] = {t, gh, bottom};
    const float destY[3] = {r.offsetY, r.offsetY + gy, r.offsetY + h - bottom};
    const float destH[3] = {gy, h - gy - bottom, bottom};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            if (sourceW[column] > 0 && sourceH[row] > 0)
                sliceQuads.push_back({{sourceX[column], sourceY[row], sourceW[column], sourceH[row], destX[column], destY[row],
                                       destW[column], destH[row], r.sourceWidth, r.sourceHeight}});
    quadsDirty = false;
}

} // namespace tolvan
