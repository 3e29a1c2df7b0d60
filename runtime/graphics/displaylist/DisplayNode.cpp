#include "runtime/graphics/displaylist/DisplayNode.h"

#include <algorithm>
#include <cmath>

#include "base/HandleTable.h"
#include "runtime/graphics/displaylist/ContainerNode.h"
#include "runtime/graphics/displaylist/DisplayObjectOwner.h"
#include "runtime/graphics/displaylist/FilterRecord.h"
#include "runtime/graphics/displaylist/RenderCache.h"

namespace tolvan {

namespace {

constexpr float kRadiansPerDegree = 0.017453292f;
constexpr float kTwoPi = 6.2831855f;
constexpr double kPi = 3.14159265358979323846;

// Degrees into [-180, 180] by one step of 360 after the remainder (sign of the value).
float reduceDegrees(float value)
{
    float n = std::fmod(value, 360.0f);
    if (n > 180)
        n -= 360;
    else if (n < -180)
        n += 360;
    return n;
}

} // namespace

const char* nodeKindName(NodeKind kind)
{
    switch (kind) {
    case NodeKind::Bitmap: return "bitmap";
    case NodeKind::Container: return "container";
    case NodeKind::Text: return "text";
    case NodeKind::Graphics: return "graphics";
    case NodeKind::Sprite: return "sprite";
    case NodeKind::Particle: return "particle";
    case NodeKind::BitmapQuads: return "bitmapQuads";
    case NodeKind::Mesh: return "mesh";
    }
    return "unknown";
}

DisplayNode::DisplayNode(NodeKind nodeKind)
    : kind(nodeKind)
{
}

DisplayNode::~DisplayNode()
{
    if (parent)
        parent->removeChild(*this);
    if (mask && mask->maskedNode == this)
        mask->maskedNode = nullptr;
    if (maskedNode && maskedNode->mask == this)
        maskedNode->mask = nullptr;
    if (owner)
        owner->displayObjectReleased();
    if (table_ && id)
        handleTableRemove(*table_, id);
}

uint32_t DisplayNode::registerIn(HandleTable& table)
{
    id = handleTableAdd(table, this);
    if (id)
        table_ = &table;
    return id;
}

void DisplayNode::setWidth(float value)
{
    explicitWidth = value;
    markDirty(true);
}

void DisplayNode::setHeight(float value)
{
    explicitHeight = value;
    markDirty(true);
}

float DisplayNode::getWidth() { return explicitWidth; }
float DisplayNode::getHeight() { return explicitHeight; }
void DisplayNode::measureContentBounds(DisplayRect&) {}
void DisplayNode::measureChildBounds(DisplayRect&) {}

void DisplayNode::markUpFrom(DisplayNode* from)
{
    for (DisplayNode* node = from; node && !node->cacheDirty; node = node->parent)
        node->cacheDirty = true;
}

void DisplayNode::markMaskedNodeDirty() { markUpFrom(maskedNode); }

void DisplayNode::markDirty(bool withSelf)
{
    if (withSelf)
        cacheDirty = true;
    markUpFrom(parent);
    markMaskedNodeDirty();
}

void DisplayNode::updateHasTransform()
{
    hasTransform = scaleX != 1 || scaleY != 1 || skewXRadians != 0 || skewYRadians != 0;
}

void DisplayNode::setX(float value) { setPlain(x, value); }

void DisplayNode::setY(float value)
{
    y = value;
    markDirty(false);
    if (parent && parent->sortMode != 0)
        parent->replaceByY(*this);
}

void DisplayNode::setRotation(float degrees)
{
    if (degrees == rotation)
        return;
    const float delta = (degrees - rotation) * kRadiansPerDegree;
    skewXRadians += delta;
    skewYRadians += delta;
    rotation = degrees;
    matrixDirty = true;
    updateHasTransform();
    markDirty(false);
}

void DisplayNode::setScaleX(float value)
{
    scaleX = value;
    matrixDirty = true;
    updateHasTransform();
    markDirty(false);
}

void DisplayNode::setScaleY(float value)
{
    scaleY = value;
    matrixDirty = true;
    updateHasTransform();
    markDirty(false);
}

void DisplayNode::setSkewX(float degrees)
{
    if (degrees == skewXDegrees)
        return;
    skewXDegrees = degrees;
    skewXRadians = reduceDegrees(degrees) * kRadiansPerDegree;
    matrixDirty = true;
    updateHasTransform();
    markDirty(false);
}

void DisplayNode::setSkewY(float degrees)
{
    if (degrees == skewYDegrees)
        return;
    skewYDegrees = degrees;
    skewYRadians = reduceDegrees(degrees) * kRadiansPerDegree;
    matrixDirty = true;
    updateHasTransform();
    markDirty(false);
}

void DisplayNode::setMatrix(float a, float b, float c, float d, float tx, float ty)
{
    localMatrix = {a, b, c, d, tx, ty};
    x = tx;
    y = ty;
    matrixDirty = false;
    hasTransform = !(a == 1 && b == 0 && c == 0 && d == 1);
    const float det = a * d - b * c;
    scaleX = b == 0 ? a : std::sqrt(a * a + b * b) * (det < 0 ? -1.0f : 1.0f);
    scaleY = c == 0 ? d : std::sqrt(c * c + d * d) * (det < 0 ? -1.0f : 1.0f);
    const double halfPi = kPi / 2;
    skewXRadians = static_cast<float>(d >= 0 ? std::atan2(double(d), double(c)) - halfPi : std::atan2(double(d), double(c)) + halfPi);
    skewYRadians = static_cast<float>(a < 0 ? std::atan2(double(b), double(a)) - kPi : std::atan2(double(b), double(a)));
    skewXDegrees = reduceDegrees(static_cast<float>(skewXRadians * 180 / kPi));
    skewYDegrees = reduceDegrees(static_cast<float>(skewYRadians * 180 / kPi));
    rotation = skewYDegrees;
    markDirty(false);
}

void DisplayNode::setCacheAsBitmap(bool on)
{
    if (on == cacheAsBitmap)
        return;
    if (on) {
        cacheAsBitmap = true;
        cacheDirty = true;
        return;
    }
    cache.reset();
    cacheAsBitmap = false;
}

bool DisplayNode::setMask(DisplayNode* newMask)
{
    if (newMask == this)
        return false;
    for (DisplayNode* ancestor = parent; ancestor && newMask; ancestor = ancestor->parent)
        if (ancestor == newMask)
            return false;
    if (mask && mask->maskedNode == this)
        mask->maskedNode = nullptr;
    mask = nullptr;
    if (newMask) {
        // A node masks one node at a time: the mask's earlier pairing is undone.
        if (newMask->maskedNode && newMask->maskedNode->mask == newMask)
            newMask->maskedNode->mask = nullptr;
        mask = newMask;
        newMask->maskedNode = this;
    }
    markDirty(true);
    return true;
}

const DisplayMatrix& DisplayNode::getLocalMatrix()
{
    if (matrixDirty) {
        const bool skewed = (skewXRadians != 0 && skewXRadians != kTwoPi) || (skewYRadians != 0 && skewYRadians != kTwoPi);
        if (skewed) {
            localMatrix.a = std::cos(skewYRadians) * scaleX;
            localMatrix.b = std::sin(skewYRadians) * scaleX;
            localMatrix.c = -std::sin(skewXRadians) * scaleY;
            localMatrix.d = std::cos(skewXRadians) * scaleY;
        } else {
            localMatrix.a = scaleX;
            localMatrix.b = 0;
            localMatrix.c = 0;
            localMatrix.d = scaleY;
        }
        matrixDirty = false;
    }
    localMatrix.tx = x;
    localMatrix.ty = y;
    return localMatrix;
}

const DisplayMatrix& DisplayNode::getConcatenatedMatrix()
{
    // From the top of the tree down, each ancestor's matrix stored on the way, in a loop
    // rather than by recursion: the chain is as long as the script made the tree deep.
    std::vector<DisplayNode*> chain;
    chain.reserve(size_t(std::max(depth, 0)) + 1);
    for (DisplayNode* node = this; node; node = node->parent)
        chain.push_back(node);
    const DisplayMatrix* above = nullptr;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        DisplayNode& node = **it;
        DisplayMatrix m = node.getLocalMatrix();
        if (above)
            m.append(*above);
        float offsetX = -node.anchorOffsetX;
        float offsetY = -node.anchorOffsetY;
        if (node.hasScrollRect()) {
            offsetX -= node.scrollRect.x;
            offsetY -= node.scrollRect.y;
        }
        if (offsetX != 0 || offsetY != 0) {
            DisplayMatrix shifted = DisplayMatrix::translation(offsetX, offsetY);
            shifted.append(m);
            m = shifted;
        }
        node.concatenatedMatrix = m;
        above = &node.concatenatedMatrix;
    }
    return concatenatedMatrix;
}

const DisplayMatrix& DisplayNode::getInvertedConcatenatedMatrix()
{
    invertedConcatenatedMatrix = getConcatenatedMatrix().inverted();
    return invertedConcatenatedMatrix;
}

void DisplayNode::getRelativeMatrix(DisplayNode& ancestor, DisplayMatrix& m)
{
    const DisplayMatrix& inverse = ancestor.getInvertedConcatenatedMatrix();
    if (inverse.a != 0 && inverse.d != 0) {
        m.append(inverse);
        return;
    }
    m = DisplayMatrix();
    for (DisplayNode* node = this; node && node->depth > ancestor.depth; node = node->parent) {
        if (node->hasScrollRect())
            m.append(DisplayMatrix::translation(-node->scrollRect.x, -node->scrollRect.y));
        m.append(node->getLocalMatrix());
    }
}

void DisplayNode::globalToLocal(float gx, float gy, float& outX, float& outY)
{
    getInvertedConcatenatedMatrix().apply(gx, gy, outX, outY);
}

DisplayRect DisplayNode::getBounds(bool subtractAnchor)
{
    DisplayRect out;
    measureContentBounds(out);
    measureChildBounds(out);
    float top = 0, bottom = 0, left = 0, right = 0;
    for (const auto& filter : filters) {
        top += filter->paddingTop;
        bottom += filter->paddingBottom;
        left += filter->paddingLeft;
        right += filter->paddingRight;
    }
    out.x += std::min(-left, 0.0f);
    out.y += std::min(-top, 0.0f);
    out.width += std::max(right, 0.0f) + std::max(left, 0.0f);
    out.height += std::max(bottom, 0.0f) + std::max(top, 0.0f);
    if (subtractAnchor) {
        out.x -= anchorOffsetX;
        out.y -= anchorOffsetY;
    }
    boundsScratch = out;
    return out;
}

} // namespace tolvan
