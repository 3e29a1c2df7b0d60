#pragma once
// The render-command buffer of the display list. A walk of the node tree appends vertices,
// indices and numbered commands here without touching GL; the GL renderer replays the words at
// the end of the frame, or mid-frame when an array fills up.

#include "runtime/graphics/displaylist/DisplayRect.h"
#include "runtime/graphics/displaylist/render/RenderState.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace tolvan {

enum RenderCommand : int32_t {
    ClearScreen = 0,
    DrawQuads = 1,
    SetBlendMode = 2,
    SetRenderTarget = 4,
    ResizeRenderBuffer = 5,
    EnableScissor = 6,
    DisableScissor = 7,
    EnableStencil = 8,
    DisableStencil = 9,
    PushMask = 10,
    PopMask = 11,
    ClearBuffers = 12,
    UploadVertices = 14,
    DrawRenderBuffer = 15,
    DrawFilteredQuads = 19,
    DrawFilteredRenderBuffer = 20,
    DrawText = 21,
    DrawGraphics = 22,
    DrawFilteredText = 23,
    DrawFilteredGraphics = 24,
    SetIndexMode = 25,
    UploadIndices = 26,
    DrawGlyphs = 27,
};

// Words of a command, id included; 0 for an id that names no command.
int32_t renderCommandWords(int32_t id);

// One word of the buffer: read as an integer or a float as the command says.
union RenderWord {
    int32_t i;
    float f;
};

// A textured rectangle: source in texture pixels, destination in node space.
struct QuadSource {
    bool rotated = false;
    float sx = 0, sy = 0, sw = 0, sh = 0;
    float dx = 0, dy = 0, dw = 0, dh = 0;
    float textureWidth = 1, textureHeight = 1;
};

class Renderer {
public:
    static constexpr int32_t kInitialWords = 2000;
    static constexpr int32_t kMaxWords = 800000;
    static constexpr int32_t kVertexFloats = 327650;
    static constexpr int32_t kIndices = 800000;
    static constexpr int32_t kQuadsPerSegment = 4096;
    static constexpr int32_t kSegmentFloats = kQuadsPerSegment * 20;

    Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;
    virtual ~Renderer();

    virtual void clear();
    virtual void beginFrame();
    virtual void endFrame();
    virtual void resize(float width, float height);

    // Writers: each appends one command. Quads, render buffers, text and graphics take the
    // filtered form while the current state has a filter.
    void writeQuads(int32_t bitmapDataId, int32_t sourceKind, int32_t triangles);
    // Only when it differs from the mode written last (kept across frames).
    void writeBlendMode(int32_t mode);
    int32_t currentBlendMode() const { return blendMode_; }
    void writeRenderTarget(uint32_t renderBufferId, float width, float height);
    void writeResizeRenderBuffer(uint32_t renderBufferId, float width, float height);
    void writeEnableScissor(float x, float negBottom, float width, float height);
    void writeDisableScissor();
    void writeEnableStencil();
    void writeDisableStencil();
    void writePushMask(int32_t level);
    void writePopMask(int32_t level);
    void writeClearBuffers(bool colour, bool depth, bool stencil);
    // A render buffer holding `unitsWide` x `unitsHigh` node units (0: a unit a texel); a
    // filter reads its distances in those units, however few texels hold them.
    void writeRenderBuffer(uint32_t renderBufferId, int32_t triangles, float unitsWide = 0, float unitsHigh = 0);
    void writeFilteredQuads(int32_t bitmapDataId, int32_t sourceKind, int32_t triangles, int32_t filterId);
    void writeFilteredRenderBuffer(uint32_t renderBufferId, int32_t triangles, int32_t filterId, float unitsWide = 0,
                                   float unitsHigh = 0);
    void writeText(int32_t nodeId, int32_t triangles, int32_t filterId = 0);
    void writeGraphics(int32_t nodeId, int32_t triangles, int32_t filterId = 0);
    // Glyph quads from a glyph atlas page (its GL texture name), their texels multiplied by
    // `tint` (RGBA). Joins the command before it when that drew the same page and tint.
    void writeGlyphs(uint32_t texture, int32_t triangles, uint32_t tint);
    // The frame's segments draw from uploaded indices (a mesh was appended).
    void useUploadedIndices();

    // Four vertices and six indices through the current state's matrix and alpha.
    void appendQuad(const QuadSource& quad);
    // Pairs of positions and uvs, and indices into them. False when the mesh cannot fit even
    // into empty arrays, or its indices do not fit 16 bits; nothing is appended then.
    bool appendMesh(const std::vector<float>& positions, const std::vector<float>& uvs,
                    const std::vector<float>& indices, const QuadSource& quad);

    // The largest texture side the device makes; every size the renderer derives stays within
    // it. The GL renderer reads it from GL; a renderer without GL assumes a small device's.
    int32_t maxTextureSize() const { return maxTextureSize_; }
    // The pixels the frames land on in the end: the window's, or the headless size; 0 x 0
    // while unknown. The root target (the stage a page sizes) may be larger, and is then seen
    // only in part.
    void setSurface(int32_t width, int32_t height)
    {
        surfaceWidth_ = width > 0 ? width : 0;
        surfaceHeight_ = height > 0 ? height : 0;
    }
    int32_t surfaceWidth() const { return surfaceWidth_; }
    int32_t surfaceHeight() const { return surfaceHeight_; }
    // The part of the root target that a frame's pixels land on, in its pixels: the stage
    // within the surface, whose bottom-left corner the surface shows when the stage is larger
    // (the viewport starts there); all of the stage while the surface is unknown.
    virtual DisplayRect rootView() const;

    RenderState& state() { return *current_; }
    RenderState& rootState() { return root_; }
    void setPendingTranslation(float dx, float dy) { pendingDx_ = dx, pendingDy_ = dy; }
    float pendingDx() const { return pendingDx_; }
    float pendingDy() const { return pendingDy_; }
    // The state the walk draws into; it must outlive its use (the root when none).
    void setState(RenderState* state) { current_ = state ? state : &root_; }

    // The words in use, header included (word 0 is set by the consumer).
    const RenderWord* words() const { return words_.data(); }
    int32_t wordsInUse() const { return used_; }
    int32_t capacity() const { return capacity_; }
    const float* vertices() const { return vertices_.get(); }
    const uint16_t* indices() const { return indices_.get(); }
    int32_t vertexFloatCount() const { return vertexCount_; }

protected:
    // Runs the buffer; the base renderer has nothing to run it on.
    virtual void executeRenderCommands() {}
    RenderWord* mutableWords() { return words_.data(); }
    void setMaxTextureSize(int32_t side) { maxTextureSize_ = side > 0 ? side : maxTextureSize_; }

private:
    void append(std::initializer_list<RenderWord> command);
    void growRenderCommands(int32_t needed);
    void writeUploadPair(int32_t vertexPosition, int32_t indexPosition);
    void flushIfFull(int32_t vertexFloats, int32_t indexCount);
    void startSegmentIfFull(int32_t floats);
    void origin(const QuadSource& quad, float& tx, float& ty) const;

    std::vector<RenderWord> words_;
    int32_t used_ = 1;
    int32_t capacity_ = kInitialWords;
    int32_t lastQuads_ = 0;
    int32_t lastGlyphs_ = 0;
    int32_t pendingUpload_ = 0;
    int32_t indexModeWord_ = 0;
    std::unique_ptr<float[]> vertices_;
    int32_t vertexCount_ = 1;
    int32_t segmentFloats_ = 1;
    std::unique_ptr<uint16_t[]> indices_;
    int32_t indexCount_ = 1;
    int32_t blendMode_ = 0;
    RenderState root_;
    RenderState* current_ = &root_;
    float pendingDx_ = 0;
    float pendingDy_ = 0;
    int32_t vertexTotal_ = 1;
    int32_t indexTotal_ = 1;
    int32_t maxTextureSize_ = 4096;
    int32_t surfaceWidth_ = 0;
    int32_t surfaceHeight_ = 0;
};

} // namespace tolvan
