#include "runtime/graphics/displaylist/render/DisplayListTraversal.h"

#include "base/RuntimeLog.h"
#include "runtime/graphics/displaylist/BitmapDataRecord.h"
#include "runtime/graphics/displaylist/BitmapNode.h"
#include "runtime/graphics/displaylist/BitmapQuadsNode.h"
#include "runtime/graphics/displaylist/ContainerNode.h"
#include "runtime/graphics/displaylist/DisplayList.h"
#include "runtime/graphics/displaylist/FilterRecord.h"
#include "runtime/graphics/displaylist/MeshNode.h"
#include "runtime/graphics/displaylist/ParticleNode.h"
#include "runtime/graphics/displaylist/RenderBufferRecord.h"
#include "runtime/graphics/displaylist/SpriteNode.h"
#include "runtime/graphics/displaylist/TextFieldNode.h"
#include "runtime/graphics/displaylist/render/FilterReach.h"
#include "runtime/graphics/displaylist/render/GlyphRun.h"
#include "runtime/graphics/displaylist/render/NodeRasterizer.h"
#include "runtime/graphics/displaylist/render/NodeTexture.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tolvan {

namespace {

DisplayMatrix toMatrix(const std::array<float, 6>& m) { return {m[0], m[1], m[2], m[3], m[4], m[5]}; }
std::array<float, 6> fromMatrix(const DisplayMatrix& m) { return {m.a, m.b, m.c, m.d, m.tx, m.ty}; }

// The rectangle a clip uses: the scroll rectangle when it has an area, else the mask rectangle.
DisplayRect clipRectangle(const DisplayNode& node, bool& scrolls)
{
    scrolls = node.scrollRect.width > 0 && node.scrollRect.height > 0;
    return scrolls ? node.scrollRect : node.maskRect;
}

bool hasClip(const DisplayNode& node)
{
    return node.hasScrollRect() || node.maskRect.width > 0 || node.maskRect.height > 0;
}

QuadSource quadOf(const float v[10], bool rotated)
{
    QuadSource q;
    q.rotated = rotated;
    q.sx = v[0], q.sy = v[1], q.sw = v[2], q.sh = v[3];
    q.dx = v[4], q.dy = v[5], q.dw = v[6], q.dh = v[7];
    q.textureWidth = v[8], q.textureHeight = v[9];
    return q;
}

// A stencil rectangle draws no texels: only its position matters.
QuadSource stencilQuad(const DisplayRect& rect)
{
    const float v[10] = {0, 0, 0, 0, rect.x, rect.y, rect.width, rect.height, 1, 1};
    return quadOf(v, false);
}

// A text or graphics node's picture over `b`, the part of the node it holds: the whole of its
// texture, or its slot of the shared atlas.
QuadSource pictureQuad(const DisplayRect& b, const RenderCache* cache)
{
    const float v[10] = {0, 0, b.width, b.height, b.x, b.y, b.width, b.height, b.width, b.height};
    QuadSource quad = quadOf(v, false);
    if (const auto* texture = dynamic_cast<const NodeTexture*>(cache); texture && texture->valid)
        texture->mapSource(quad);
    return quad;
}

} // namespace

DisplayListTraversal::DisplayListTraversal(Renderer& renderer, DisplayList& list)
    : renderer_(renderer), list_(list), passes_(list)
{
}

void DisplayListTraversal::renderDisplayList(DisplayNode& root, const DisplayMatrix& matrix)
{
    RenderState& state = renderer_.rootState();
    renderer_.setState(&state);
    float shownWidth = 0, shownHeight = 0;
    shownSize(shownWidth, shownHeight);
    passes_.setScreen(shownWidth, shownHeight);
    if (rasterizer_)
        rasterizer_->setPictureLimit(longestSide(), shownWidth * shownHeight);
    const auto saved = state.matrix;
    multiply(matrix);
    walk(root, 0, 0);
    // Restored rather than multiplied by the inverse: no rounding drift across frames.
    state.matrix = saved;
    renderer_.setState(&state);
}

void DisplayListTraversal::multiply(const DisplayMatrix& by)
{
    RenderState& state = renderer_.state();
    DisplayMatrix m = by;
    m.append(toMatrix(state.matrix));
    state.matrix = fromMatrix(m);
}

int32_t DisplayListTraversal::walk(DisplayNode& node, float ox, float oy)
{
    if (walking_.size() >= kMaxWalkDepth) {
        if (!std::exchange(depthWarned_, true))
            runtimeLog(LogLevel::Warning, "display list: nodes nested deeper than %zu levels are not drawn", kMaxWalkDepth);
        return 0;
    }
    walking_.push_back(&node);
    const int32_t drawn = walkNode(node, ox, oy);
    walking_.pop_back();
    return drawn;
}

bool DisplayListTraversal::maskDrawable(const DisplayNode& node, const DisplayNode& mask) const
{
    for (const DisplayNode* ancestor = node.parent; ancestor; ancestor = ancestor->parent)
        if (ancestor == &mask)
            return false;
    return std::find(walking_.begin(), walking_.end(), &mask) == walking_.end();
}

int32_t DisplayListTraversal::walkNode(DisplayNode& node, float ox, float oy)
{
    if (node.cacheAsBitmap)
        return drawCached(node, ox, oy);
    switch (node.kind) {
    case NodeKind::Bitmap:
        renderer_.setPendingTranslation(ox, oy);
        drawBitmap(static_cast<BitmapNode&>(node));
        renderer_.setPendingTranslation(0, 0);
        return 1;
    case NodeKind::BitmapQuads: {
        auto& quads = static_cast<BitmapQuadsNode&>(node);
        renderer_.setPendingTranslation(ox, oy);
        for (const QuadRecord& record : quads.quads) {
            renderer_.appendQuad(quadOf(record.quad.values, false));
            renderer_.writeQuads(int32_t(record.bitmapDataId), 0, 2);
        }
        renderer_.setPendingTranslation(0, 0);
        return int32_t(quads.quads.size());
    }
    case NodeKind::Mesh: {
        auto& mesh = static_cast<MeshNode&>(node);
        if (mesh.meshDirty)
            mesh.updateMeshDrawRecord();
        // Only the checked triangles reach the buffer, so a bad index cannot drop the mesh.
        const std::vector<float> indices(mesh.triangles.begin(), mesh.triangles.end());
        int32_t drawn = 0;
        renderer_.setPendingTranslation(ox, oy);
        for (const QuadRecord& record : mesh.drawRecords) {
            if (indices.empty() || !renderer_.appendMesh(mesh.positions, mesh.uvs, indices, quadOf(record.quad.values, false)))
                continue;
            renderer_.writeQuads(int32_t(record.bitmapDataId), 0, int32_t(indices.size() / 3));
            ++drawn;
        }
        renderer_.setPendingTranslation(0, 0);
        if (drawn)
            renderer_.useUploadedIndices();
        return drawn;
    }
    case NodeKind::Text: return drawText(static_cast<TextFieldNode&>(node), ox, oy);
    case NodeKind::Graphics: {
        auto& graphics = static_cast<GraphicsNode&>(node);
        if (graphics.bounds.width <= 0 || graphics.bounds.height <= 0) {
            if (rasterizer_)
                rasterizer_->unshownGraphics(graphics);
            return 0;
        }
        drawGraphics(graphics, graphics.id, ox, oy);
        return 1;
    }
    case NodeKind::Sprite:
        drawGraphics(*static_cast<SpriteNode&>(node).graphics, node.id, ox, oy);
        return 1 + children(node, ox, oy);
    case NodeKind::Particle:
        drawParticles(static_cast<ParticleNode&>(node), ox, oy);
        return 1;
    case NodeKind::Container:
        return children(node, ox, oy);
    default:
        return 0;
    }
}

int32_t DisplayListTraversal::children(DisplayNode& node, float ox, float oy)
{
    int32_t drawn = 0;
    // A copy: nothing in the walk edits the tree, but a stale iterator must never be possible.
    const std::vector<DisplayNode*> list = static_cast<ContainerNode&>(node).children;
    for (DisplayNode* c : list)
        drawn += child(*c, ox, oy);
    return drawn;
}

int32_t DisplayListTraversal::child(DisplayNode& node, float ox, float oy)
{
    RenderState& state = renderer_.state();
    const float alpha = state.alpha;
    const auto matrix = state.matrix;
    if (node.alpha != 1)
        state.alpha *= node.alpha;
    float cx = node.x + ox - node.anchorOffsetX, cy = node.y + oy - node.anchorOffsetY;
    const DisplayMatrix& local = node.getLocalMatrix();
    if (node.hasTransform && (local.a != 1 || local.b != 0 || local.c != 0 || local.d != 1)) {
        multiply({local.a, local.b, local.c, local.d, node.x + ox, node.y + oy});
        cx = -node.anchorOffsetX;
        cy = -node.anchorOffsetY;
    }
    int32_t drawn = 0;
    if (node.visible && !node.maskedNode) {
        if (!node.filters.empty()) {
            drawn = filtered(node, cx, cy);
        } else if (node.blendMode != 0 || node.mask) {
            drawn = blendAndMask(node, cx, cy);
        } else {
            renderer_.writeBlendMode(0);
            drawn = hasClip(node) ? rectangleClip(node, cx, cy) : walk(node, cx, cy);
        }
    }
    state.alpha = alpha;
    state.matrix = matrix;
    return drawn;
}

int32_t DisplayListTraversal::rectangleClip(DisplayNode& node, float ox, float oy)
{
    bool scrolls = false;
    const DisplayRect rect = clipRectangle(node, scrolls);
    if (rect.width <= 0 || rect.height <= 0)
        return 0;
    if (scrolls) {
        ox -= rect.x;
        oy -= rect.y;
    }
    RenderState& state = renderer_.state();
    const auto& m = state.matrix;
    if (state.inScissor || m[1] != 0 || m[2] != 0) {
        pushStencil(rect, ox, oy);
        const int32_t drawn = walk(node, ox, oy);
        popStencil(rect, ox, oy);
        return drawn;
    }
    const float x0 = (rect.x + ox) * m[0] + m[4], x1 = (rect.x + rect.width + ox) * m[0] + m[4];
    const float y0 = (rect.y + oy) * m[3] + m[5], y1 = (rect.y + rect.height + oy) * m[3] + m[5];
    const float minX = std::min(x0, x1), maxX = std::max(x0, x1), minY = std::min(y0, y1), maxY = std::max(y0, y1);
    state.scissor = {minX, -maxY, maxX - minX, maxY - minY};
    state.inScissor = true;
    renderer_.writeEnableScissor(minX, -maxY, maxX - minX, maxY - minY);
    const int32_t drawn = walk(node, ox, oy);
    state.inScissor = false;
    renderer_.writeDisableScissor();
    return drawn;
}

void DisplayListTraversal::pushStencil(const DisplayRect& rect, float px, float py)
{
    RenderState& state = renderer_.state();
    if (state.maskLevel == 0) {
        state.stencil = true;
        renderer_.writeEnableStencil();
        renderer_.writeClearBuffers(false, false, true);
    }
    const float dx = renderer_.pendingDx(), dy = renderer_.pendingDy();
    renderer_.setPendingTranslation(px, py);
    renderer_.appendQuad(stencilQuad(rect));
    renderer_.setPendingTranslation(dx, dy);
    renderer_.writePushMask(state.maskLevel++);
}

void DisplayListTraversal::popStencil(const DisplayRect& rect, float px, float py)
{
    RenderState& state = renderer_.state();
    if (--state.maskLevel <= 0) {
        state.maskLevel = 0;
        state.stencil = false;
        renderer_.writeDisableStencil();
        return;
    }
    const float dx = renderer_.pendingDx(), dy = renderer_.pendingDy();
    renderer_.setPendingTranslation(px, py);
    renderer_.appendQuad(stencilQuad(rect));
    renderer_.setPendingTranslation(dx, dy);
    renderer_.writePopMask(state.maskLevel);
}

int32_t DisplayListTraversal::blendAndMask(DisplayNode& node, float ox, float oy)
{
    DisplayNode* mask = node.mask && maskDrawable(node, *node.mask) ? node.mask : nullptr;
    if (mask) {
        const DisplayMatrix& m = mask->getLocalMatrix();
        if ((m.a == 0 && m.b == 0) || (m.c == 0 && m.d == 0))
            return 0;
    }
    bool scrolls = false;
    const DisplayRect rect = clipRectangle(node, scrolls);
    const bool clips = rect.width > 0 && rect.height > 0;
    const bool group = node.isContainer() && !static_cast<ContainerNode&>(node).children.empty();
    // A group blends as one picture, and a mask node cuts by its pixels: both need the
    // content in a buffer of its own first.
    DisplayRect bounds;
    std::unique_ptr<Pass> content;
    RenderState& parent = renderer_.state();
    if (mask || group) {
        bounds = node.getBounds(false);
        if (bounds.width <= 0 || bounds.height <= 0)
            return 0;
        content = createPass(bounds.width, bounds.height);
        // Without a pass (past the frame's budget) a masked node draws nothing, rather than
        // what its mask hides; a group blends child by child, near what it means.
        if (!content && mask)
            return 0;
    }
    if (!content) {
        if (clips)
            pushStencil(rect, ox, oy);
        renderer_.writeBlendMode(node.blendMode);
        const int32_t drawn = walk(node, ox, oy);
        if (clips)
            popStencil(rect, ox, oy);
        return drawn;
    }
    const int32_t drawn = walk(node, -bounds.x, -bounds.y);
    if (mask) {
        auto maskPass = createPassLike(*content);
        if (!maskPass) {
            switchTo(parent);
            return 0;
        }
        // The mask's own space into the masked node's, then into the buffer's pixels.
        DisplayMatrix relative = mask->getConcatenatedMatrix();
        mask->getRelativeMatrix(node, relative);
        relative.append(DisplayMatrix::translation(-bounds.x, -bounds.y));
        relative.append({maskPass->scaleX, 0, 0, maskPass->scaleY, 0, 0});
        maskPass->state.matrix = fromMatrix(relative);
        walk(*mask, 0, 0);
        content->state.matrix = {content->scaleX, 0, 0, -content->scaleY, 0, maskPass->state.height};
        switchTo(content->state);
        renderer_.writeBlendMode(3);
        drawPass(*maskPass);
    }
    switchTo(parent);
    if (drawn > 0) {
        renderer_.writeBlendMode(node.blendMode);
        if (clips)
            pushStencil(rect, ox, oy);
        const auto matrix = parent.matrix;
        multiply({1, 0, 0, -1, bounds.x + ox, bounds.y + oy + bounds.height});
        drawPass(*content);
        parent.matrix = matrix;
        if (clips)
            popStencil(rect, ox, oy);
    }
    return drawn + 1;
}

int32_t DisplayListTraversal::filtered(DisplayNode& node, float ox, float oy)
{
    // A copy keeps the records alive through the walk.
    const std::vector<std::shared_ptr<FilterRecord>> filters = node.filters;
    const FilterRecord& only = *filters.front();
    const bool direct = only.type == FilterRecord::ColourTransform || (only.type == FilterRecord::Custom && !only.hasPadding);
    if (!node.mask && filters.size() == 1 && !node.isContainer() && direct) {
        // Every texel maps to itself: the node's own quads can go through the filter.
        renderer_.writeBlendMode(node.blendMode);
        RenderState& state = renderer_.state();
        const int32_t outer = state.filterId;
        state.filterId = int32_t(only.id);
        const int32_t drawn = hasClip(node) ? rectangleClip(node, ox, oy) : walk(node, ox, oy);
        state.filterId = outer;
        return drawn;
    }
    const DisplayRect bounds = node.getBounds(false);
    // Only what the target shows of the node, and what the filters read around that, is
    // drawn and filtered: the rest can change no pixel that shows. A node far larger than
    // the screen is then filtered at its own texels per unit, not squeezed into a pass of the
    // screen's size first.
    const FilterReach reach = FilterReach::of(filters);
    const float side = filterPassSide(reach);
    const DisplayRect area = bounds.width > 0 && bounds.height > 0 ? filteredArea(bounds, reach, side, ox, oy) : DisplayRect{};
    if (area.width <= 0 || area.height <= 0) {
        unshown(node);
        return 0;
    }
    RenderState& parent = renderer_.state();
    auto first = createPass(area.width, area.height, PassUse::Frame, side);
    if (!first)
        return 0;
    if (filterContent(node, -area.x, -area.y) == 0) {
        switchTo(parent);
        return 0;
    }
    const float pendingX = renderer_.pendingDx(), pendingY = renderer_.pendingDy();
    renderer_.setPendingTranslation(0, 0);
    // Each filter but the last draws the pass before it into a new pass of the same size.
    std::unique_ptr<Pass> latest;
    const Pass* previous = first.get();
    for (size_t i = 0; i + 1 < filters.size(); ++i) {
        auto next = createPassLike(*previous);
        if (!next)
            break;
        next->state.matrix = {next->scaleX, 0, 0, -next->scaleY, 0, next->state.height};
        drawPassThrough(*previous, filters[i]->id);
        latest = std::move(next);
        previous = latest.get();
    }
    switchTo(parent);
    // The passes draw into cleared buffers as they are; the node's blend mode meets the parent.
    renderer_.writeBlendMode(node.blendMode);
    const auto matrix = parent.matrix;
    multiply({1, 0, 0, -1, area.x + ox, area.y + oy + previous->nodeHeight()});
    drawPassThrough(*previous, filters.back()->id);
    parent.matrix = matrix;
    renderer_.setPendingTranslation(pendingX, pendingY);
    return int32_t(filters.size()) + 1;
}

float DisplayListTraversal::filterPassSide(const FilterReach& reach) const
{
    // The cut's texel and its rounding on either side come on top of the filters' reach.
    const double shown = longestSide();
    const double around = std::max(reach.left + reach.right, reach.top + reach.bottom) + 4;
    return float(std::min(shown + std::min(around, shown), double(renderer_.maxTextureSize())));
}

DisplayRect DisplayListTraversal::filteredArea(const DisplayRect& bounds, const FilterReach& reach, float side,
                                               float ox, float oy) const
{
    const DisplayRect view = viewOf(ox, oy);
    if (!(view.width > 0 && view.height > 0))
        return {};
    // Cut on whole units from the bounds' corner: the pass's texels fall where those of a
    // pass of all of the node would, so the node is drawn into them alike. A texel more each
    // way is what the filters' linear sampling reads past their distance.
    // Each side is then made a whole number of steps long where the bounds and the pass's side
    // leave room: a node that moves keeps the size of its passes over many frames, and the
    // pool its buffers, instead of needing a buffer of another size whenever the target's edge
    // cuts it a unit more or less.
    constexpr double kStep = 32;
    auto cut = [&](double start, double length, double from, double to, double before, double after, double texel,
                   float& outStart, float& outLength) {
        double low = std::max(0.0, std::floor(from - before - texel - start));
        double high = std::min(length, std::ceil(to + after + texel - start));
        if (!(high > low)) {
            outStart = outLength = 0;
            return;
        }
        double more = std::min(std::ceil((high - low) / kStep) * kStep, std::max(high - low, std::floor(double(side)))) - (high - low);
        const double later = std::clamp(length - high, 0.0, more);
        high += later;
        low -= std::clamp(low, 0.0, more - later);
        outStart = float(start + low);
        outLength = float(high - low);
    };
    DisplayRect area;
    double texelX = 1, texelY = 1;
    // A pass larger than the screen holds fewer texels than units: its texel is wider.
    for (int round = 0; round < 2; ++round) {
        cut(bounds.x, bounds.width, view.x, double(view.x) + view.width, reach.left, reach.right, texelX, area.x,
            area.width);
        cut(bounds.y, bounds.height, view.y, double(view.y) + view.height, reach.top, reach.bottom, texelY, area.y,
            area.height);
        if (area.width <= 0 || area.height <= 0)
            return {};
        const PassSize size = passSize(area.width, area.height, side);
        if (size.scaleX >= 1 && size.scaleY >= 1)
            break;
        texelX = std::ceil(1 / size.scaleX);
        texelY = std::ceil(1 / size.scaleY);
    }
    return area;
}

void DisplayListTraversal::unshown(DisplayNode& node)
{
    if (!rasterizer_)
        return;
    std::vector<DisplayNode*> left{&node};
    while (!left.empty()) {
        DisplayNode& next = *left.back();
        left.pop_back();
        if (next.kind == NodeKind::Graphics)
            rasterizer_->unshownGraphics(static_cast<GraphicsNode&>(next));
        else if (next.kind == NodeKind::Sprite)
            rasterizer_->unshownGraphics(*static_cast<SpriteNode&>(next).graphics);
        if (next.isContainer()) {
            const auto& children = static_cast<ContainerNode&>(next).children;
            left.insert(left.end(), children.begin(), children.end());
        }
    }
}

int32_t DisplayListTraversal::filterContent(DisplayNode& node, float ox, float oy)
{
    if (node.mask)
        return blendAndMask(node, ox, oy);
    renderer_.writeBlendMode(0);
    return hasClip(node) ? rectangleClip(node, ox, oy) : walk(node, ox, oy);
}

int32_t DisplayListTraversal::drawCached(DisplayNode& node, float ox, float oy)
{
    const DisplayRect bounds = node.getBounds(false);
    if (bounds.width <= 0 || bounds.height <= 0)
        return 0;
    auto* cache = dynamic_cast<Pass*>(node.cache.get());
    if (node.cacheDirty || !cache) {
        RenderState& parent = renderer_.state();
        if (cache) {
            RenderState& state = cache->state;
            const PassSize size = passSize(bounds.width, bounds.height);
            if (state.width != size.width || state.height != size.height) {
                state.width = size.width;
                state.height = size.height;
                renderer_.writeResizeRenderBuffer(state.renderBufferId, state.width, state.height);
            }
            cache->scaleX = size.scaleX;
            cache->scaleY = size.scaleY;
            // Cleared once the target's scissor is off, so that all of it is cleared.
            switchTo(state);
            renderer_.clear();
        } else {
            auto made = createPass(bounds.width, bounds.height, PassUse::Cache);
            if (!made)
                return 0;
            cache = made.get();
            node.cache = std::move(made);
        }
        // Drawn upside down into the buffer, so that the buffer draws upright as it is.
        cache->state.matrix = {cache->scaleX, 0, 0, -cache->scaleY, 0, cache->state.height};
        node.cacheAsBitmap = false;
        walk(node, -bounds.x, -bounds.y);
        node.cacheAsBitmap = true;
        switchTo(parent);
    }
    renderer_.setPendingTranslation(bounds.x + ox, bounds.y + oy);
    drawPass(*cache);
    renderer_.setPendingTranslation(0, 0);
    node.cacheDirty = false;
    return 1;
}

void DisplayListTraversal::shownSize(float& width, float& height) const
{
    const RenderState& stage = renderer_.rootState();
    width = stage.width;
    height = stage.height;
    if (renderer_.surfaceWidth() > 0 && renderer_.surfaceHeight() > 0) {
        // The stage's pixels are the surface's: what lies past the surface is never seen.
        width = std::min(width, float(renderer_.surfaceWidth()));
        height = std::min(height, float(renderer_.surfaceHeight()));
    }
}

float DisplayListTraversal::longestSide() const
{
    float shownWidth = 0, shownHeight = 0;
    shownSize(shownWidth, shownHeight);
    const float screenSide = std::max({shownWidth, shownHeight, 1.0f});
    return std::isfinite(screenSide) ? std::min(screenSide, float(renderer_.maxTextureSize())) : 1.0f;
}

DisplayRect DisplayListTraversal::viewOf(float ox, float oy) const
{
    const RenderState& state = renderer_.state();
    const DisplayRect target =
        &state == &renderer_.rootState() ? renderer_.rootView() : DisplayRect{0, 0, state.width, state.height};
    const auto& m = state.matrix;
    const double a = m[0], b = m[1], c = m[2], d = m[3];
    const double det = a * d - b * c;
    if (!std::isfinite(det) || det == 0)
        return {};
    // The target's corners back through the matrix, with the node's offset taken off.
    const double tx = m[4] + a * ox + c * oy, ty = m[5] + b * ox + d * oy;
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (const double x : {double(target.x), double(target.x) + target.width}) {
        for (const double y : {double(target.y), double(target.y) + target.height}) {
            const double nx = (d * (x - tx) - c * (y - ty)) / det, ny = (a * (y - ty) - b * (x - tx)) / det;
            minX = std::min(minX, nx), maxX = std::max(maxX, nx);
            minY = std::min(minY, ny), maxY = std::max(maxY, ny);
        }
    }
    const DisplayRect view{float(minX), float(minY), float(maxX - minX), float(maxY - minY)};
    // A matrix that all but flattens the node shows none of it that a picture could hold.
    if (!(std::isfinite(view.x) && std::isfinite(view.y) && std::isfinite(view.width) && std::isfinite(view.height)))
        return {};
    return view;
}

DisplayListTraversal::PassSize DisplayListTraversal::passSize(float width, float height, float side) const
{
    const float limit = side > 0 ? side : longestSide();
    auto fit = [limit](float side, float& pixels, float& scale) {
        if (!std::isfinite(side) || !(side > 0))
            side = 1;
        pixels = std::min(side, limit);
        scale = pixels / side;
    };
    PassSize size;
    fit(width, size.width, size.scaleX);
    fit(height, size.height, size.scaleY);
    return size;
}

std::unique_ptr<DisplayListTraversal::Pass> DisplayListTraversal::createPass(float width, float height, PassUse use,
                                                                             float side)
{
    const PassSize size = passSize(width, height, side);
    auto pass = makePass(size.width, size.height, size.scaleX, size.scaleY, use);
    if (pass)
        pass->state.matrix = {size.scaleX, 0, 0, size.scaleY, 0, 0};
    return pass;
}

std::unique_ptr<DisplayListTraversal::Pass> DisplayListTraversal::createPassLike(const Pass& like)
{
    return makePass(like.state.width, like.state.height, like.scaleX, like.scaleY, PassUse::Frame);
}

std::unique_ptr<DisplayListTraversal::Pass> DisplayListTraversal::makePass(float pixelWidth, float pixelHeight,
                                                                           float scaleX, float scaleY, PassUse use)
{
    std::unique_ptr<Pass> pass;
    if (use == PassUse::Frame) {
        if (const uint32_t id = passes_.take(pixelWidth, pixelHeight))
            pass = std::make_unique<Pass>(list_, id, &passes_);
    } else if (RenderBufferRecord* record = list_.createRenderBuffer(nullptr)) {
        pass = std::make_unique<Pass>(list_, record->id);
    }
    if (!pass)
        return nullptr;
    RenderState& state = pass->state;
    renderer_.writeDisableStencil();
    renderer_.writeDisableScissor();
    state.width = pixelWidth;
    state.height = pixelHeight;
    pass->scaleX = scaleX;
    pass->scaleY = scaleY;
    renderer_.writeResizeRenderBuffer(state.renderBufferId, state.width, state.height);
    renderer_.writeRenderTarget(state.renderBufferId, state.width, state.height);
    renderer_.clear();
    renderer_.setState(&state);
    return pass;
}

void DisplayListTraversal::switchTo(RenderState& state)
{
    renderer_.setState(&state);
    renderer_.writeRenderTarget(state.renderBufferId, state.width, state.height);
    if (state.stencil)
        renderer_.writeEnableStencil();
    else
        renderer_.writeDisableStencil();
    if (state.inScissor)
        renderer_.writeEnableScissor(state.scissor[0], state.scissor[1], state.scissor[2], state.scissor[3]);
    else
        renderer_.writeDisableScissor();
}

void DisplayListTraversal::drawPass(const Pass& pass)
{
    // All of the buffer's pixels over the node units they hold.
    const float w = pass.state.width, h = pass.state.height;
    const float v[10] = {0, 0, w, h, 0, 0, pass.nodeWidth(), pass.nodeHeight(), w, h};
    renderer_.appendQuad(quadOf(v, false));
    renderer_.writeRenderBuffer(pass.state.renderBufferId, 2, pass.nodeWidth(), pass.nodeHeight());
}

void DisplayListTraversal::drawPassThrough(const Pass& pass, uint32_t filterId)
{
    RenderState& state = renderer_.state();
    const int32_t outer = state.filterId;
    state.filterId = int32_t(filterId);
    drawPass(pass);
    state.filterId = outer;
}

void DisplayListTraversal::drawBitmap(BitmapNode& node)
{
    if (!node.bitmapData.get())
        return;
    const TextureRegion& r = node.region;
    if (node.gridEnabled) {
        if (node.quadsDirty)
            node.updateScale9Quads();
        for (const TextureQuad& slice : node.sliceQuads)
            drawRegion(node, slice.values);
        return;
    }
    const float width = node.getWidth(), height = node.getHeight();
    const float tw = r.textureWidth, th = r.textureHeight;
    if (tw <= 0 || th <= 0)
        return;
    // A piece at the region's offset inside a frame of (fw, fh), cut so that it fits.
    auto piece = [&](float fx, float fy, float fw, float fh) {
        const float w = std::min(r.bitmapWidth, fw - r.offsetX), h = std::min(r.bitmapHeight, fh - r.offsetY);
        if (w <= 0 || h <= 0)
            return;
        const float v[10] = {r.bitmapX, r.bitmapY, w, h, fx + r.offsetX, fy + r.offsetY, w, h, r.sourceWidth, r.sourceHeight};
        drawRegion(node, v);
    };
    switch (node.fillMode) {
    case BitmapNode::Repeat: {
        // Counted in whole tiles: a huge node over a tiny tile, or a float step too small to
        // move the position, must not spin. Past kMaxTiles the node draws nothing.
        const double columns = std::ceil(double(width) / tw), rows = std::ceil(double(height) / th);
        if (!(columns >= 0 && rows >= 0 && columns <= kMaxTiles && rows <= kMaxTiles && columns * rows <= kMaxTiles))
            break;
        for (int32_t row = 0; row < int32_t(rows); ++row) {
            const float y = float(row) * th;
            for (int32_t column = 0; column < int32_t(columns); ++column) {
                const float x = float(column) * tw;
                piece(x, y, std::min(tw, width - x), std::min(th, height - y));
            }
        }
        break;
    }
    case BitmapNode::Clip:
        piece(0, 0, std::min(width, tw), std::min(height, th));
        break;
    default: {
        const float sx = width / tw, sy = height / th;
        const float v[10] = {r.bitmapX, r.bitmapY, r.bitmapWidth, r.bitmapHeight, r.offsetX * sx, r.offsetY * sy,
                             r.bitmapWidth * sx, r.bitmapHeight * sy, r.sourceWidth, r.sourceHeight};
        drawRegion(node, v);
        break;
    }
    }
}

void DisplayListTraversal::drawRegion(BitmapNode& node, const float v[10])
{
    BitmapDataRecord* data = node.bitmapData.get();
    RenderState& state = renderer_.state();
    const auto matrix = state.matrix;
    const bool renderBuffer = data->sourceKind == BitmapDataRecord::RenderBuffer;
    if (renderBuffer) {
        // A render buffer's rows run bottom-up: flip the piece about its own middle.
        multiply(DisplayMatrix::translation(renderer_.pendingDx(), renderer_.pendingDy()));
        multiply({1, 0, 0, -1, 0, 2 * v[5] + v[7]});
        renderer_.setPendingTranslation(0, 0);
    }
    renderer_.appendQuad(quadOf(v, node.region.rotated != 0));
    if (renderBuffer)
        state.matrix = matrix;
    renderer_.writeQuads(int32_t(data->id), data->sourceKind, 2);
}

int32_t DisplayListTraversal::drawText(TextFieldNode& node, float ox, float oy)
{
    // Metrics asked for by script lay the text out without building its draw items.
    if (node.displayDirty || node.properties[TextFieldNode::LayoutDirty])
        node.prepareTextDraw();
    const DisplayRect& b = node.displayBounds;
    if (b.x + b.width <= 0 || b.y + b.height <= 0)
        return 0;
    // Laid out or rasterised first: where the glyphs or the picture landed decides the quads'
    // texture coordinates. A filter applied straight through the state reads one texture.
    const GlyphRun* run = rasterizer_ ? rasterizer_->prepareText(node, renderer_.state().filterId == 0) : nullptr;
    renderer_.setPendingTranslation(ox, oy);
    if (run) {
        for (const GlyphRun::Quad& quad : run->quads) {
            renderer_.appendQuad(quad.source);
            renderer_.writeGlyphs(quad.texture, 2, quad.tint);
        }
        renderer_.setPendingTranslation(0, 0);
        return 1;
    }
    renderer_.appendQuad(pictureQuad(b, node.cachedDrawing.get()));
    renderer_.writeText(int32_t(node.id), 2);
    renderer_.setPendingTranslation(0, 0);
    return 1;
}

void DisplayListTraversal::drawGraphics(GraphicsNode& node, uint32_t commandId, float ox, float oy)
{
    // Nothing is drawn, or rasterised, of a drawing the target does not show.
    const DisplayRect view = viewOf(ox, oy);
    const DisplayRect shown = intersection(view, node.bounds);
    if (shown.width <= 0 || shown.height <= 0) {
        if (rasterizer_)
            rasterizer_->unshownGraphics(node);
        return;
    }
    // A walk draws a node once at most, and its commands run before the next walk: no quad
    // written earlier samples an older picture of it.
    if (rasterizer_) {
        // The target's pixels a unit of the node spans along its x and y.
        const auto& m = renderer_.state().matrix;
        rasterizer_->prepareGraphics(node, view, renderer_.state().filterId == 0, std::hypot(m[0], m[1]),
                                     std::hypot(m[2], m[3]));
    }
    const auto* picture = dynamic_cast<const NodeTexture*>(node.cachedDrawing.get());
    renderer_.setPendingTranslation(ox, oy);
    renderer_.appendQuad(pictureQuad(picture && picture->valid ? picture->area : node.bounds, picture));
    renderer_.writeGraphics(int32_t(commandId), 2);
    renderer_.setPendingTranslation(0, 0);
}

void DisplayListTraversal::drawParticles(ParticleNode& node, float ox, float oy)
{
    BitmapDataRecord* data = node.bitmapData.get();
    if (!data)
        return;
    const TextureRegion& r = node.region;
    // The anchor: half the region's size, each rounded up to whole pixels first.
    const float ax = float(int32_t(std::ceil(r.bitmapWidth)) / 2), ay = float(int32_t(std::ceil(r.bitmapHeight)) / 2);
    const float v[10] = {r.bitmapX, r.bitmapY, r.bitmapWidth, r.bitmapHeight, r.offsetX, r.offsetY,
                         r.bitmapWidth, r.bitmapHeight, r.sourceWidth, r.sourceHeight};
    const QuadSource quad = quadOf(v, r.rotated != 0);
    RenderState& state = renderer_.state();
    const auto matrix = state.matrix;
    const float alpha = state.alpha;
    for (const auto& p : node.particles) {
        DisplayMatrix m = DisplayMatrix::translation(-ax, -ay);
        m.append({p->scale, 0, 0, p->scale, 0, 0});
        // As the bounds test it; a float past 2^63 is never converted.
        if (std::fmod(std::trunc(p->rotation), 360.0f) != 0) {
            const float radians = p->rotation * float(M_PI) / 180;
            const float c = std::cos(radians), s = std::sin(radians);
            m.append({c, s, -s, c, 0, 0});
        }
        m.append(DisplayMatrix::translation(p->x + ox, p->y + oy));
        multiply(m);
        // The particle's own fade within whatever its ancestors fade.
        state.alpha = alpha * p->alpha;
        renderer_.appendQuad(quad);
        renderer_.writeQuads(int32_t(data->id), data->sourceKind, 2);
        state.matrix = matrix;
    }
    state.alpha = alpha;
}

} // namespace tolvan
