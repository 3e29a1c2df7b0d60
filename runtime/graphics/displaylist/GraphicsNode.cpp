#include "runtime/graphics/displaylist/GraphicsNode.h"

#include <algorithm>
#include <cmath>

#include "runtime/graphics/displaylist/RenderCache.h"

namespace tolvan {

namespace {
constexpr double kPi = 3.14159265358979323846;
const float kTwoPiF = float(2 * kPi);
} // namespace

GraphicsNode::GraphicsNode(DisplayNode* hostNode)
    : DisplayNode(NodeKind::Graphics)
    , host(hostNode)
{
}

void GraphicsNode::measureContentBounds(DisplayRect& out) { out = bounds; }

uint32_t GraphicsNode::convertColour(int32_t colour, float alpha)
{
    uint32_t c = static_cast<uint32_t>(colour);
    if (c > 0xFFFFFF)
        c |= 0xFF0000;
    const float scaled = alpha * 255;
    const uint32_t a = std::isfinite(scaled) ? static_cast<uint32_t>(static_cast<int64_t>(std::clamp(scaled, -1e9f, 1e9f))) & 0xFF : 0;
    return ((c & 0xFFFFFF) << 8) | a;
}

void GraphicsNode::extend(float px, float py)
{
    const float left = px - float(extentTopLeft_), right = px + float(extentBottomRight_);
    const float top = py - float(extentTopLeft_), bottom = py + float(extentBottomRight_);
    if (!hasExtent_) {
        minX_ = left;
        maxX_ = right;
        minY_ = top;
        maxY_ = bottom;
        hasExtent_ = true;
    } else {
        minX_ = std::min(minX_, left);
        maxX_ = std::max(maxX_, right);
        minY_ = std::min(minY_, top);
        maxY_ = std::max(maxY_, bottom);
    }
    bounds = {minX_, minY_, std::ceil(maxX_ - minX_), std::ceil(maxY_ - minY_)};
}

void GraphicsNode::updatePosition(float px, float py)
{
    if (!lastCounted_) {
        extend(lastX_, lastY_);
        lastCounted_ = true;
    }
    lastX_ = px;
    lastY_ = py;
    extend(px, py);
}

void GraphicsNode::graphicsChanged()
{
    redraw = 1;
    markDirty(cacheAsBitmap);
    if (host)
        host->markDirty(true);
}

void GraphicsNode::startPath(std::unique_ptr<GraphicsPath> path, GraphicsPath* insertBefore)
{
    GraphicsPath* raw = path.get();
    auto at = paths.end();
    if (insertBefore)
        for (auto it = paths.end(); it != paths.begin();)
            if ((--it)->get() == insertBefore) {
                at = it;
                break;
            }
    paths.insert(at, std::move(path));
    if (paths.size() >= 2)
        raw->moveTo(lastX_, lastY_);
}

void GraphicsNode::beginFill(int32_t colour, float alpha)
{
    auto path = std::make_unique<GraphicsPath>(GraphicsPath::Fill);
    path->rgba = convertColour(colour, alpha);
    currentFill = path.get();
    startPath(std::move(path), currentStroke);
}

void GraphicsNode::beginGradientFill(int32_t type, const float matrix[6], const std::vector<PathGradientStop>& stops)
{
    auto path = std::make_unique<GraphicsPath>(GraphicsPath::GradientFill);
    path->gradientType = type;
    std::copy(matrix, matrix + 6, path->gradientMatrix);
    path->stops = stops;
    currentFill = path.get();
    startPath(std::move(path), nullptr);
}

void GraphicsNode::endFill() { currentFill = nullptr; }

void GraphicsNode::lineStyle(int32_t t, int32_t colour, float alpha)
{
    if (t <= 0) {
        currentStroke = nullptr;
        extentTopLeft_ = extentBottomRight_ = 0;
        return;
    }
    const int32_t half = t / 2 + t % 2;
    extentTopLeft_ = t == 1 ? 0 : t == 3 ? 1 : half;
    extentBottomRight_ = t == 1 ? 1 : t == 3 ? 2 : half;
    auto path = std::make_unique<GraphicsPath>(GraphicsPath::Stroke);
    path->thickness = t;
    path->rgba = convertColour(colour, alpha);
    currentStroke = path.get();
    startPath(std::move(path), nullptr);
}

void GraphicsNode::moveTo(float px, float py)
{
    forEachCurrent([&](GraphicsPath& p) { p.moveTo(px, py); });
    lastCounted_ = false;
    lastX_ = px;
    lastY_ = py;
    graphicsChanged();
}

void GraphicsNode::lineTo(float px, float py)
{
    forEachCurrent([&](GraphicsPath& p) { p.lineTo(px, py); });
    updatePosition(px, py);
    graphicsChanged();
}

void GraphicsNode::curveTo(float cx, float cy, float ax, float ay)
{
    forEachCurrent([&](GraphicsPath& p) { p.curveTo(cx, cy, ax, ay); });
    extend(cx, cy);
    updatePosition(ax, ay);
    graphicsChanged();
}

void GraphicsNode::cubicCurveTo(float c1x, float c1y, float c2x, float c2y, float ax, float ay)
{
    forEachCurrent([&](GraphicsPath& p) { p.cubicCurveTo(c1x, c1y, c2x, c2y, ax, ay); });
    extend(c1x, c1y);
    extend(c2x, c2y);
    updatePosition(ax, ay);
    graphicsChanged();
}

void GraphicsNode::drawRect(float rx, float ry, float w, float h)
{
    forEachCurrent([&](GraphicsPath& p) { p.rect(rx, ry, w, h); });
    extend(rx + w, ry + h);
    updatePosition(rx, ry);
    graphicsChanged();
}

void GraphicsNode::drawRoundRect(float rx, float ry, float w, float h, float ew, float eh)
{
    forEachCurrent([&](GraphicsPath& p) { p.roundRect(rx, ry, w, h, ew, eh); });
    extend(rx, ry);
    extend(rx + w, ry + h);
    const float hb = eh == 0 ? ew / 2 : eh / 2;
    updatePosition(rx + w, ry + h - hb);
    graphicsChanged();
}

void GraphicsNode::drawCircle(float cx, float cy, float r)
{
    forEachCurrent([&](GraphicsPath& p) { p.arcToBezier(cx, cy, r, r, 0, kTwoPiF, false); });
    extend(cx - r - 1, cy - r - 1);
    extend(cx + r + 2, cy + r + 2);
    updatePosition(cx + r, cy);
    graphicsChanged();
}

void GraphicsNode::drawEllipse(float ex, float ey, float w, float h)
{
    forEachCurrent([&](GraphicsPath& p) { p.arcToBezier(ex + w / 2, ey + h / 2, w / 2, h / 2, 0, kTwoPiF, false); });
    extend(ex - 1, ey - 1);
    extend(ex + w + 2, ey + h + 2);
    updatePosition(ex + w, ey + h / 2);
    graphicsChanged();
}

void GraphicsNode::drawArc(float cx, float cy, float r, float start, float end, bool anticlockwise)
{
    if (anticlockwise && start <= end)
        end = float(end - 2 * kPi);
    else if (!anticlockwise && start >= end)
        end = float(end + 2 * kPi);
    // More than one turn draws the same circle: keep one, so the segments stay bounded.
    if (end - start > kTwoPiF)
        end = start + kTwoPiF;
    else if (start - end > kTwoPiF)
        end = start - kTwoPiF;
    forEachCurrent([&](GraphicsPath& p) { p.arcToBezier(cx, cy, r, r, start, end, anticlockwise); });
    if (anticlockwise)
        arcBounds(cx, cy, r, end, start);
    else
        arcBounds(cx, cy, r, start, end);
    updatePosition(cx + r * std::cos(end), cy + r * std::sin(end));
    graphicsChanged();
}

void GraphicsNode::arcBounds(float cx, float cy, float r, float s, float e)
{
    if (!std::isfinite(s) || !std::isfinite(e))
        return;
    if (std::fabs(e - s) < 0.01f || std::fabs(e - s) >= kTwoPiF - 0.01f) {
        extend(cx - r, cy - r);
        extend(cx + r, cy + r);
        return;
    }
    if (s > e)
        e = float(e + 2 * kPi);
    float maxX = std::max(r * std::cos(s), r * std::cos(e));
    float minX = std::min(r * std::cos(s), r * std::cos(e));
    float maxY = std::max(r * std::sin(s), r * std::sin(e));
    float minY = std::min(r * std::sin(s), r * std::sin(e));
    const double quarter = kPi / 2;
    const long first = long(std::ceil(s / quarter));
    // Every axis crossing inside [s, e], negative angles included.
    const long last = long(std::floor(e / quarter));
    for (long i = first; i <= last && i - first < 8; ++i) {
        switch (((i % 4) + 4) % 4) {
        case 0: maxX = r; break;
        case 1: maxY = r; break;
        case 2: minX = -r; break;
        default: minY = -r; break;
        }
    }
    extend(std::floor(minX) + cx, std::floor(minY) + cy);
    extend(std::ceil(maxX) + cx, std::ceil(maxY) + cy);
}

void GraphicsNode::clearGraphics()
{
    paths.clear();
    currentFill = nullptr;
    currentStroke = nullptr;
    hasExtent_ = false;
    bounds = {};
    extentTopLeft_ = extentBottomRight_ = 0;
    lastX_ = lastY_ = 0;
    lastCounted_ = true;
    graphicsChanged();
}

void GraphicsNode::disposeGraphicData()
{
    redraw = 1;
    cachedDrawing.reset();
}

} // namespace tolvan
