/*
 * Turns each call that is recorded into a `RecordedDraw` that owns copies of its vertices, so a
 * test can inspect it after the call has returned. Fills, strokes, clips, text, images and
 * accepted circles go through `record`, and the caller then adds the values particular to its
 * kind. Textures are kept apart from the draws, in a map that follows their creation and deletion.
 */
#include "runtime/graphics/vector/tests/support/RecordingBackend.h"

namespace tolvan::test {

int32_t RecordingBackend::createTexture(int32_t type, int32_t width, int32_t height, int32_t, const uint8_t* data)
{
    const size_t bytes = size_t(width) * size_t(height) * (type == TextureRgba ? 4 : 1);
    // The id is raised before use, so the first texture gets 1 and 0 is not handed out. Null data
    // gives zeroed texels of the full size.
    textures[++nextId_] = data ? std::vector<uint8_t>(data, data + bytes) : std::vector<uint8_t>(bytes);
    return nextId_;
}

bool RecordingBackend::deleteTexture(int32_t id)
{
    // Noted even when the id is unknown. The result tells the cases apart, since `erase` returns 1
    // only for a live texture.
    deleted.push_back(id);
    return textures.erase(id) == 1;
}

bool RecordingBackend::textureSize(int32_t id, int32_t& width, int32_t& height) const
{
    if (!textures.contains(id))
        return false;
    // Counts four bytes to a texel and one row, the shape of a gradient: 4096 bytes report 1024 by
    // 1.
    width = int32_t(textures.at(id).size() / 4);
    height = 1;
    return true;
}

RecordedDraw& RecordingBackend::record(RecordedDraw::Kind kind, const VectorPaint& paint,
                                       const CompositeOperation& op, const VectorPath* paths, int32_t count)
{
    // The returned reference points into `draws` and holds only until the next draw is added, so
    // callers finish with it at once.
    RecordedDraw& draw = draws.emplace_back();
    draw.kind = kind;
    draw.paint = paint;
    draw.op = op;
    for (int32_t i = 0; i < count; ++i) {
        const VectorPath& path = paths[i];
        RecordedPath& copy = draw.paths.emplace_back();
        // A null pointer with a count of 0 gives an empty vector.
        copy.fill.assign(path.fill, path.fill + path.nfill);
        copy.stroke.assign(path.stroke, path.stroke + path.nstroke);
        copy.clip.assign(path.clip, path.clip + path.nclip);
        copy.closed = path.closed;
        copy.convex = path.convex;
        copy.count = path.count;
    }
    return draw;
}

void RecordingBackend::fill(const VectorPaint& paint, const CompositeOperation& op, const VectorScissor&,
                            float fringe, const float*, const VectorPath* paths, int32_t count)
{
    record(RecordedDraw::Fill, paint, op, paths, count).fringe = fringe;
}

void RecordingBackend::stroke(const VectorPaint& paint, const CompositeOperation& op, const VectorScissor&,
                              float fringe, float strokeWidth, const VectorPath* paths, int32_t count)
{
    RecordedDraw& draw = record(RecordedDraw::Stroke, paint, op, paths, count);
    draw.fringe = fringe;
    draw.strokeWidth = strokeWidth;
}

bool RecordingBackend::fillCircle(const VectorPaint& paint, const CompositeOperation& op, const VectorScissor&,
                                  float cx, float cy, float r)
{
    // Refuses before recording, so a refused circle leaves no trace in `draws`.
    if (!circles)
        return false;
    RecordedDraw& draw = record(RecordedDraw::Circle, paint, op, nullptr, 0);
    draw.circle[0] = cx;
    draw.circle[1] = cy;
    draw.circle[2] = r;
    return true;
}

void RecordingBackend::clip(const CompositeOperation& op, const VectorPath* paths, int32_t count)
{
    record(RecordedDraw::Clip, VectorPaint(), op, paths, count);
}

void RecordingBackend::text(std::unique_ptr<TextCommand> command, const VectorPaint& paint, const VectorScissor&)
{
    // Only the stroke flag is kept; the command itself is destroyed when this call returns.
    record(RecordedDraw::Text, paint, {}, nullptr, 0).strokedText = command->stroke;
}

void RecordingBackend::image(std::unique_ptr<ImageQuad>, const VectorPaint& paint, const VectorScissor&)
{
    record(RecordedDraw::Image, paint, {}, nullptr, 0);
}

} // namespace tolvan::test
