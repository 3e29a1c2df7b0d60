#pragma once
// Turns the node tree into the renderer's commands: transforms, alpha, visibility, blend
// modes, rectangle clips (scissor when axis-aligned, stencil otherwise), mask nodes, filters
// and cache-as-bitmap through offscreen passes, and the bitmap, bitmap-quads and mesh nodes' quads. Pure translations
// travel as offsets; the state matrix changes only for nodes with a real matrix.

#include "runtime/graphics/displaylist/DisplayMatrix.h"
#include "runtime/graphics/displaylist/DisplayRect.h"
#include "runtime/graphics/displaylist/render/OffscreenPass.h"
#include "runtime/graphics/displaylist/render/PassPool.h"
#include "runtime/graphics/displaylist/render/Renderer.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace tolvan {

class BitmapNode;
class DisplayList;
class DisplayNode;
struct FilterReach;
class GraphicsNode;
class NodeRasterizer;
class ParticleNode;
class TextFieldNode;

class DisplayListTraversal {
public:
    // Offscreen passes take their render buffers from `list` and give them back to it.
    DisplayListTraversal(Renderer& renderer, DisplayList& list);

    // Walks `root` into the root state under `matrix`; the root state is left as it was.
    void renderDisplayList(DisplayNode& root, const DisplayMatrix& matrix);
    // The number of draws the node produced, offset (ox, oy) in the current matrix's space.
    // Nothing deeper than kMaxWalkDepth nested walks is drawn (one warning), so no tree and no
    // chain of masks can exhaust the stack.
    int32_t walk(DisplayNode& node, float ox, float oy);
    static constexpr size_t kMaxWalkDepth = 2000;
    // The most tiles a repeating bitmap draws; a frame of a 4K screen in 16-pixel tiles.
    static constexpr double kMaxTiles = 65536;
    // What turns dirty text and graphics nodes into textures; without one they draw nothing.
    void setRasterizer(NodeRasterizer* rasterizer) { rasterizer_ = rasterizer; }
    // The frame's commands have run: buffers of passes it did not need go.
    void frameReplayed() { passes_.frameReplayed(); }
    const PassPool& passes() const { return passes_; }

private:
    using Pass = OffscreenPass;

    int32_t walkNode(DisplayNode& node, float ox, float oy);
    // A mask that holds the node, or is being drawn already further up this walk, would draw
    // the node inside itself without end: such a node draws as if it had no mask.
    bool maskDrawable(const DisplayNode& node, const DisplayNode& mask) const;
    int32_t children(DisplayNode& node, float ox, float oy);
    int32_t child(DisplayNode& node, float ox, float oy);
    // Mask or scroll rectangle through the scissor or the stencil.
    int32_t rectangleClip(DisplayNode& node, float ox, float oy);
    int32_t blendAndMask(DisplayNode& node, float ox, float oy);
    // A single colour-transform or padding-free custom filter straight through the state;
    // any other filters through one offscreen pass each.
    int32_t filtered(DisplayNode& node, float ox, float oy);
    // The longest side of a filter's pass: what is shown and what the filters `reach` around
    // it, within twice what is shown and the device's largest texture.
    float filterPassSide(const FilterReach& reach) const;
    // The part of a filtered node's `bounds` its passes hold: what the target shows of it (at
    // offset (ox, oy)) and what the filters `reach` around that, on whole units from the
    // bounds' corner, in passes of at most `side` pixels. Empty when none of it shows.
    DisplayRect filteredArea(const DisplayRect& bounds, const FilterReach& reach, float side, float ox, float oy) const;
    // A node drawn nowhere this frame (a filtered one none of which shows): the pictures of its
    // drawings fare as those of drawings out of view.
    void unshown(DisplayNode& node);
    // What a filter's first pass holds: the node with its mask or rectangle clip.
    int32_t filterContent(DisplayNode& node, float ox, float oy);
    // Redraws a node cached as bitmap into its buffer when dirty, then draws the buffer.
    int32_t drawCached(DisplayNode& node, float ox, float oy);
    void pushStencil(const DisplayRect& rect, float px, float py);
    void popStencil(const DisplayRect& rect, float px, float py);
    void drawBitmap(BitmapNode& node);
    void drawRegion(BitmapNode& node, const float quad[10]);
    int32_t drawText(TextFieldNode& node, float ox, float oy);
    // The quad of a graphics node's drawing, written under `commandId` (a sprite's own id).
    void drawGraphics(GraphicsNode& node, uint32_t commandId, float ox, float oy);
    void drawParticles(ParticleNode& node, float ox, float oy);

    // What a frame can show of the root target: the stage a page sizes, within the surface
    // it lands on (while that is known). A page may call its stage far larger than its window;
    // passes and what they may hold together follow what can be seen, not what it asks for.
    void shownSize(float& width, float& height) const;
    // The longest side of what is shown, within the device's largest texture: no pass and no
    // picture is larger.
    float longestSide() const;
    // What the current target shows, in the node units of a node drawn at offset (ox, oy): the
    // smallest rectangle that holds the target's pixels (of the root, the part the frame lands
    // on) mapped back into the node's space. Empty when the matrix is flat.
    DisplayRect viewOf(float ox, float oy) const;
    // The pass for `width` x `height` node units: NaN, infinite and empty sides as 1, each
    // side at most `side` (longestSide() for 0), the content scaled down to fit. Its state's matrix takes
    // node units to its pixels. A frame's pass comes from the pool (none past its budget); a
    // node's cache has a buffer of its own for as long as the node keeps it.
    enum class PassUse { Frame, Cache };
    std::unique_ptr<Pass> createPass(float width, float height, PassUse use = PassUse::Frame, float side = 0);
    // A pass of the same pixels and scale as `like`, for the next filter or the mask.
    std::unique_ptr<Pass> createPassLike(const Pass& like);
    std::unique_ptr<Pass> makePass(float pixelWidth, float pixelHeight, float scaleX, float scaleY, PassUse use);
    struct PassSize {
        float width = 1;
        float height = 1;
        float scaleX = 1;
        float scaleY = 1;
    };
    PassSize passSize(float width, float height, float side = 0) const;
    void switchTo(RenderState& state);
    void drawPass(const Pass& pass);
    void drawPassThrough(const Pass& pass, uint32_t filterId);
    void multiply(const DisplayMatrix& by);

    Renderer& renderer_;
    DisplayList& list_;
    NodeRasterizer* rasterizer_ = nullptr;
    PassPool passes_;
    std::vector<const DisplayNode*> walking_;
    bool depthWarned_ = false;
};

} // namespace tolvan
