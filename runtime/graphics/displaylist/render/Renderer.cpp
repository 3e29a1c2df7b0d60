/*
 * Collects a frame as a flat run of command words with vertex and index arrays beside it, and
 * hands them to executeRenderCommands, which a subclass supplies. Everything is written between
 * beginFrame and endFrame, and a buffer that fills up is replayed early and begun again. Geometry
 * is cut into segments, each opened by a pair of upload commands whose end positions are filled in
 * once known. Slot 0 of each array is kept for a count, so positions start at 1 and a remembered
 * position of 0 means none.
 */
#include "runtime/graphics/displaylist/render/Renderer.h"

#include "base/RuntimeLog.h"

#include <algorithm>

namespace tolvan {

// The size includes the command word itself and must match what the write methods append, or a
// reader stepping through the buffer loses its place.
int32_t renderCommandWords(int32_t id)
{
    switch (id) {
    case ClearScreen: return 3;
    case DrawQuads: return 4;
    case SetBlendMode: return 2;
    case SetRenderTarget: return 4;
    case ResizeRenderBuffer: return 4;
    case EnableScissor: return 5;
    case DisableScissor: return 1;
    case EnableStencil: return 1;
    case DisableStencil: return 1;
    case PushMask: return 2;
    case PopMask: return 2;
    case ClearBuffers: return 4;
    case UploadVertices: return 3;
    case DrawRenderBuffer: return 3;
    case DrawFilteredQuads: return 5;
    case DrawFilteredRenderBuffer: return 6;
    case DrawText: return 3;
    case DrawGraphics: return 3;
    case DrawFilteredText: return 4;
    case DrawFilteredGraphics: return 4;
    case SetIndexMode: return 2;
    case UploadIndices: return 3;
    case DrawGlyphs: return 4;
    // An unknown id has size 0, which would not move a reader forward, so it has to be handled as
    // an error.
    default: return 0;
    }
}

namespace {
RenderWord I(int32_t v)
{
    RenderWord w;
    w.i = v;
    return w;
}
RenderWord F(float v)
{
    RenderWord w;
    w.f = v;
    return w;
}
} // namespace

Renderer::Renderer()
    : words_(kInitialWords), vertices_(new float[kVertexFloats]()), indices_(new uint16_t[kIndices]())
{
}

Renderer::~Renderer() = default;

// Adds one command whole and leaves at least 10 spare words behind it. Growing may move the words,
// which is why commands to be patched later are remembered by position and not by pointer.
void Renderer::append(std::initializer_list<RenderWord> command)
{
    const int32_t size = int32_t(command.size());
    if (used_ + size > capacity_)
        growRenderCommands(used_ + size + 10);
    std::copy(command.begin(), command.end(), words_.begin() + used_);
    used_ += size;
    if (used_ > capacity_ - 10)
        growRenderCommands(used_ + 10);
}

void Renderer::growRenderCommands(int32_t needed)
{
    // Grows by half, computed in 64 bits so the product cannot overflow: 1,000 words become 1,500.
    // kMaxWords limits only this step; a larger `needed` still gets its room.
    int32_t grown = std::min(int32_t(int64_t(capacity_) * 3 / 2), kMaxWords);
    if (grown < needed)
        grown = needed;
    if (grown <= capacity_)
        return;
    runtimeLog(LogLevel::Debug, "resize cmd buffer: %d -> %d", capacity_, grown);
    // resize keeps the contents; a failed allocation throws before anything changed.
    words_.resize(size_t(grown));
    capacity_ = grown;
}

void Renderer::clear() { append({I(ClearScreen), I(1), I(1)}); }

// Starts an empty buffer. The remembered positions must be zeroed before writeUploadPair runs, or
// it would patch words of the previous buffer. The blend mode, the current target state and the
// pending offset carry over, so a flush in mid-frame does not disturb them.
void Renderer::beginFrame()
{
    lastQuads_ = lastGlyphs_ = pendingUpload_ = indexModeWord_ = 0;
    used_ = 1;
    vertexCount_ = segmentFloats_ = indexCount_ = 1;
    vertexTotal_ = indexTotal_ = 1;
    append({I(SetIndexMode), I(0)});
    // Words 1 and 2 now hold the command, so this is 2, the operand that useUploadedIndices may
    // change later.
    indexModeWord_ = used_ - 1;
    writeUploadPair(1, 1);
}

void Renderer::endFrame()
{
    if (pendingUpload_) {
        // Closes the open segment. Ends are exclusive: after a single quad they are 21 for the
        // vertex floats and 7 for the indices.
        words_[size_t(pendingUpload_)].i = vertexCount_;
        words_[size_t(pendingUpload_ + 3)].i = indexCount_;
    }
    // With that one quad the counts are (21 - 1) / 5 = 4 vertices and (7 - 1) / 3 = 2 triangles.
    vertices_[0] = float((vertexCount_ - 1) / 5);
    indices_[0] = uint16_t((indexCount_ - 1) / 3);
    words_[0].i = used_;
    executeRenderCommands();
}

void Renderer::resize(float width, float height)
{
    root_.width = width;
    root_.height = height;
}

DisplayRect Renderer::rootView() const
{
    DisplayRect view{0, 0, root_.width, root_.height};
    // Without a surface size the whole root is the view. Otherwise a smaller surface trims the
    // width at its far side but the height at its near side: a root 720 high on a surface of 600
    // gives y = 120 and height 600.
    if (surfaceWidth_ > 0 && surfaceHeight_ > 0) {
        view.width = std::min(view.width, float(surfaceWidth_));
        const float shown = std::min(view.height, float(surfaceHeight_));
        view.y = view.height - shown;
        view.height = shown;
    }
    return view;
}

// Opens a segment at the given positions, which are also where the one before it ends. At the
// start of a frame the vertex command takes words 3 to 5 and the index command words 6 to 8, so
// pendingUpload_ is 5 and the index end sits 3 words on, at 8. The two commands must stay adjacent
// for that offset to hold.
void Renderer::writeUploadPair(int32_t vertexPosition, int32_t indexPosition)
{
    if (pendingUpload_) {
        words_[size_t(pendingUpload_)].i = vertexPosition;
        words_[size_t(pendingUpload_ + 3)].i = indexPosition;
    }
    append({I(UploadVertices), I(vertexPosition), I(0)});
    pendingUpload_ = used_ - 1;
    append({I(UploadIndices), I(indexPosition), I(0)});
    // A new segment starts the draw offset again, so no earlier command can be extended.
    lastQuads_ = lastGlyphs_ = 0;
}

// Changes the mode command at the head of the buffer, so it holds for the whole buffer, including
// draws already written. appendMesh does not call this, and it may flush into a new buffer that
// starts in mode 0, so a mesh needs this call after its append.
void Renderer::useUploadedIndices()
{
    if (indexModeWord_)
        words_[size_t(indexModeWord_)].i = 1;
}

void Renderer::writeQuads(int32_t bitmapDataId, int32_t sourceKind, int32_t triangles)
{
    // A filter on the target takes over every quad, and filtered draws are not joined.
    if (current_->filterId) {
        writeFilteredQuads(bitmapDataId, sourceKind, triangles, current_->filterId);
        return;
    }
    // Extends the previous draw only if it is still the last command and names the same bitmap
    // data: two quads in a row become one command of 4 triangles. The source kind is not compared,
    // so calls for one id must agree on it.
    if (lastQuads_ && lastQuads_ + 4 == used_ && words_[size_t(lastQuads_ + 1)].i == bitmapDataId) {
        words_[size_t(lastQuads_ + 2)].i += triangles;
        return;
    }
    append({I(DrawQuads), I(bitmapDataId), I(triangles), I(sourceKind)});
    lastQuads_ = used_ - 4;
}

void Renderer::writeBlendMode(int32_t mode)
{
    // The mode is remembered across beginFrame, so skipping a repeat relies on the replay keeping
    // its blend mode from one buffer to the next.
    if (mode == blendMode_)
        return;
    blendMode_ = mode;
    append({I(SetBlendMode), I(mode)});
}

void Renderer::writeRenderTarget(uint32_t id, float width, float height)
{
    append({I(SetRenderTarget), I(int32_t(id)), F(width), F(height)});
}

void Renderer::writeResizeRenderBuffer(uint32_t id, float width, float height)
{
    append({I(ResizeRenderBuffer), I(int32_t(id)), F(width), F(height)});
}

void Renderer::writeEnableScissor(float x, float negBottom, float width, float height)
{
    append({I(EnableScissor), F(x), F(negBottom), F(width), F(height)});
}

void Renderer::writeDisableScissor() { append({I(DisableScissor)}); }
void Renderer::writeEnableStencil() { append({I(EnableStencil)}); }
void Renderer::writeDisableStencil() { append({I(DisableStencil)}); }
void Renderer::writePushMask(int32_t level) { append({I(PushMask), I(level)}); }
void Renderer::writePopMask(int32_t level) { append({I(PopMask), I(level)}); }

void Renderer::writeClearBuffers(bool colour, bool depth, bool stencil)
{
    append({I(ClearBuffers), I(colour), I(depth), I(stencil)});
}

void Renderer::writeRenderBuffer(uint32_t id, int32_t triangles, float unitsWide, float unitsHigh)
{
    // The units matter only to the filtered command; the plain one drops them.
    if (current_->filterId) {
        writeFilteredRenderBuffer(id, triangles, current_->filterId, unitsWide, unitsHigh);
        return;
    }
    append({I(DrawRenderBuffer), I(int32_t(id)), I(triangles)});
}

void Renderer::writeFilteredQuads(int32_t bitmapDataId, int32_t sourceKind, int32_t triangles, int32_t filterId)
{
    append({I(DrawFilteredQuads), I(bitmapDataId), I(triangles), I(filterId), I(sourceKind)});
}

void Renderer::writeFilteredRenderBuffer(uint32_t id, int32_t triangles, int32_t filterId, float unitsWide,
                                         float unitsHigh)
{
    append({I(DrawFilteredRenderBuffer), I(int32_t(id)), I(triangles), I(filterId), F(unitsWide), F(unitsHigh)});
}

void Renderer::writeText(int32_t nodeId, int32_t triangles, int32_t filterId)
{
    // A filter passed in wins over the target's own, which applies only when the argument is 0.
    if (!filterId)
        filterId = current_->filterId;
    if (filterId)
        append({I(DrawFilteredText), I(nodeId), I(triangles), I(filterId)});
    else
        append({I(DrawText), I(nodeId), I(triangles)});
}

void Renderer::writeGraphics(int32_t nodeId, int32_t triangles, int32_t filterId)
{
    if (!filterId)
        filterId = current_->filterId;
    if (filterId)
        append({I(DrawFilteredGraphics), I(nodeId), I(triangles), I(filterId)});
    else
        append({I(DrawGraphics), I(nodeId), I(triangles)});
}

void Renderer::writeGlyphs(uint32_t texture, int32_t triangles, uint32_t tint)
{
    // Joins like writeQuads, but the tint must match too, since one command carries a single tint
    // for all its glyphs.
    if (lastGlyphs_ && lastGlyphs_ + 4 == used_ && words_[size_t(lastGlyphs_ + 1)].i == int32_t(texture)
        && words_[size_t(lastGlyphs_ + 3)].i == int32_t(tint)) {
        words_[size_t(lastGlyphs_ + 2)].i += triangles;
        return;
    }
    append({I(DrawGlyphs), I(int32_t(texture)), I(triangles), I(int32_t(tint))});
    lastGlyphs_ = used_ - 4;
}

// Quads ask with 0 extra floats: the 4,097th quad of a segment is the first to open a new one.
void Renderer::startSegmentIfFull(int32_t floats)
{
    // Only the segment's own count starts again; vertexCount_ and indexCount_ run on through the
    // arrays.
    if (segmentFloats_ + floats > kSegmentFloats) {
        segmentFloats_ = 1;
        writeUploadPair(vertexCount_, indexCount_);
    }
}

void Renderer::flushIfFull(int32_t vertexFloats, int32_t indexCount)
{
    // Replays what has been collected and begins afresh when the arrays cannot take the addition.
    // Callers must therefore append geometry before writing its draw command, or the command would
    // go out in a buffer without its vertices.
    if (vertexTotal_ > kVertexFloats - vertexFloats || indexTotal_ > kIndices - indexCount) {
        endFrame();
        beginFrame();
    }
}

// Carries the pending offset and the quad's own offset through the matrix, without its
// translation, and adds them to that translation. At scale 2 with tx 10, offsets of 3 and 1 give
// 10 + 6 + 2 = 18.
void Renderer::origin(const QuadSource& quad, float& tx, float& ty) const
{
    const auto& m = current_->matrix;
    tx = m[4];
    ty = m[5];
    if (pendingDx_ != 0 || pendingDy_ != 0) {
        tx += m[0] * pendingDx_ + m[2] * pendingDy_;
        ty += m[1] * pendingDx_ + m[3] * pendingDy_;
    }
    if (quad.dx != 0 || quad.dy != 0) {
        tx += m[0] * quad.dx + m[2] * quad.dy;
        ty += m[1] * quad.dx + m[3] * quad.dy;
    }
}

void Renderer::appendQuad(const QuadSource& q)
{
    // The segment may hold 4,096 quads: the fixed index buffer covers no more.
    startSegmentIfFull(0);
    flushIfFull(20, 6);
    float tx, ty;
    origin(q, tx, ty);
    const auto& m = current_->matrix;
    const float L = q.sx / q.textureWidth, T = q.sy / q.textureHeight;
    // A rotated image lies turned a quarter in its texture, so its sides swap there: a 30x10
    // source covers 10 across and 30 down.
    const float W = (q.rotated ? q.sh : q.sw) / q.textureWidth;
    const float H = (q.rotated ? q.sw : q.sh) / q.textureHeight;
    const float ax = q.dw * m[0], ay = q.dw * m[1], cx = q.dh * m[2], cy = q.dh * m[3];
    const float pos[4][2] = {{tx, ty}, {tx + ax, ty + ay}, {tx + ax + cx, ty + ay + cy}, {tx + cx, ty + cy}};
    const float plain[4][2] = {{L, T}, {L + W, T}, {L + W, T + H}, {L, T + H}};
    // The corners follow the order of `pos`; the quad's first corner reads the right end of the
    // packed region's first row, and moving along the quad's width moves down the texture.
    const float turned[4][2] = {{L + W, T}, {L + W, T + H}, {L, T + H}, {L, T}};
    const auto& uv = q.rotated ? turned : plain;
    // Taken only after the checks above, since a flush sets vertexCount_ back to 1.
    float* v = vertices_.get() + vertexCount_;
    for (int i = 0; i < 4; ++i) {
        *v++ = pos[i][0];
        *v++ = pos[i][1];
        *v++ = uv[i][0];
        *v++ = uv[i][1];
        *v++ = current_->alpha;
    }
    vertexCount_ += 20;
    segmentFloats_ += 20;
    // Indices count from the segment's start. The division drops the reserved slot: the first quad
    // gives 21 / 5 = 4 and indices 0, 1, 2, 0, 2, 3; the second gives 8 and starts at 4.
    const int32_t n = segmentFloats_ / 5;
    const int32_t quadIndices[6] = {n - 4, n - 3, n - 2, n - 4, n - 2, n - 1};
    for (int32_t index : quadIndices)
        indices_[size_t(indexCount_++)] = uint16_t(index);
    vertexTotal_ += 20;
    indexTotal_ += 6;
}

// Appends a triangle mesh with its own indices, or returns false without adding any of it when it
// cannot fit or an index is out of range. Surplus positions or uvs, and an odd last value, are
// ignored.
bool Renderer::appendMesh(const std::vector<float>& positions, const std::vector<float>& uvs,
                          const std::vector<float>& indices, const QuadSource& q)
{
    const size_t pairs = std::min(positions.size(), uvs.size()) / 2;
    const int64_t m = int64_t(pairs) * 5;
    const int64_t k = int64_t(indices.size());
    // The 1 taken off each limit is the reserved slot. A mesh cannot be split over segments, so it
    // must fit in one.
    if (m > kVertexFloats - 1 || k > kIndices - 1 || m > kSegmentFloats - 1)
        return false;
    for (float index : indices) {
        // Written as a negated range test so that NaN fails as well.
        if (!(index >= 0 && index < float(pairs)))
            return false;
    }
    startSegmentIfFull(int32_t(m));
    flushIfFull(int32_t(m), int32_t(k));
    // Read after both calls above, as either may restart the segment. With one quad already there
    // it is 21 / 5 = 4, and the mesh's index 0 becomes 4.
    const int32_t base = segmentFloats_ / 5;
    // Indices are stored in 16 bits, so the last vertex may be number 65,535 at most.
    if (base + int64_t(pairs) > 65536)
        return false;
    float tx, ty;
    origin(q, tx, ty);
    const auto& mx = current_->matrix;
    // Positions are in source units: with sw 100 and dw 200, an x of 50 lands at 100. A source
    // side of 0 flattens the mesh along that axis instead of dividing by zero.
    const float sxScale = q.sw != 0 ? q.dw / q.sw : 0, syScale = q.sh != 0 ? q.dh / q.sh : 0;
    float* v = vertices_.get() + vertexCount_;
    for (size_t i = 0; i < pairs; ++i) {
        const float x = positions[2 * i] * sxScale, y = positions[2 * i + 1] * syScale;
        const float u = uvs[2 * i], w = uvs[2 * i + 1];
        *v++ = tx + x * mx[0] + y * mx[2];
        *v++ = ty + x * mx[1] + y * mx[3];
        // The uvs run from 0 to 1 across the source region. This is the quarter turn of appendQuad
        // for any point: u runs down the texture and w runs backwards across it.
        if (q.rotated) {
            *v++ = ((1 - w) * q.sh + q.sx) / q.textureWidth;
            *v++ = (u * q.sw + q.sy) / q.textureHeight;
        } else {
            *v++ = (u * q.sw + q.sx) / q.textureWidth;
            *v++ = (w * q.sh + q.sy) / q.textureHeight;
        }
        *v++ = current_->alpha;
    }
    // A fractional index is cut to its whole part, which the check above already keeps below the
    // vertex count.
    for (float index : indices)
        indices_[size_t(indexCount_++)] = uint16_t(int32_t(index) + base);
    vertexCount_ += int32_t(m);
    segmentFloats_ += int32_t(m);
    vertexTotal_ += int32_t(m);
    indexTotal_ += int32_t(k);
    return true;
}

} // namespace tolvan
