/*
 * Stands in for a graphics back end by storing draws and textures in plain containers that tests
 * read directly. The draws collect in call order until a flush or a cancel empties them, so they
 * must be examined before the frame ends. Textures and the lists of what was deleted and flushed
 * outlast a flush, which lets a test follow a texture's life across frames.
 */
#pragma once
// A vector back end that keeps what it is handed, for tests of the renderer's geometry.

#include "runtime/graphics/vector/ImageQuad.h"
#include "runtime/graphics/vector/TextCommand.h"
#include "runtime/graphics/vector/VectorBackend.h"

#include <map>
#include <memory>
#include <vector>

namespace tolvan::test {

// Owns its vertices, unlike the `VectorPath` it is copied from, which holds pointers and counts.
struct RecordedPath {
    std::vector<VectorVertex> fill;
    std::vector<VectorVertex> stroke;
    std::vector<VectorVertex> clip;
    bool closed = false;
    bool convex = false;
    int32_t count = 0;
};

// One record serves all kinds, so some fields mean something only for certain ones: `fringe` for
// fills and strokes, `strokeWidth` for strokes, `strokedText` for text and `circle` for circles.
// Elsewhere they keep their defaults.
struct RecordedDraw {
    enum Kind { Fill, Stroke, Clip, ClipPop, Text, Image, Circle } kind = Fill;
    VectorPaint paint;
    CompositeOperation op;
    float fringe = 0;
    float strokeWidth = 0;
    std::vector<RecordedPath> paths;
    bool strokedText = false;
    // A circle's centre and radius.
    float circle[3] = {0, 0, 0};
};

class RecordingBackend : public VectorBackend {
public:
    bool edgeAntiAlias() const override { return antiAlias; }
    int32_t createTexture(int32_t type, int32_t width, int32_t height, int32_t flags, const uint8_t* data) override;
    bool deleteTexture(int32_t id) override;
    bool updateTexture(int32_t, int32_t, int32_t, int32_t, int32_t, const uint8_t*) override { return true; }
    bool textureSize(int32_t id, int32_t& width, int32_t& height) const override;
    void viewport(float, float, float) override {}
    void cancel() override { draws.clear(); }
    void flush(bool) override
    {
        // Counted before the draws go, so a test can still tell that a flush happened.
        ++flushes;
        draws.clear();
    }
    void fill(const VectorPaint& paint, const CompositeOperation& op, const VectorScissor&, float fringe,
              const float*, const VectorPath* paths, int32_t count) override;
    void stroke(const VectorPaint& paint, const CompositeOperation& op, const VectorScissor&, float fringe,
                float strokeWidth, const VectorPath* paths, int32_t count) override;
    // Takes circles only when `circles` is set.
    bool fillCircle(const VectorPaint& paint, const CompositeOperation& op, const VectorScissor&, float cx, float cy,
                    float r) override;
    void clip(const CompositeOperation& op, const VectorPath* paths, int32_t count) override;
    // Sets the kind alone; the other fields take their defaults, as a pop has no paint or paths.
    void clipPop() override { draws.push_back({RecordedDraw::ClipPop}); }
    void text(std::unique_ptr<TextCommand> command, const VectorPaint& paint, const VectorScissor&) override;
    void image(std::unique_ptr<ImageQuad> command, const VectorPaint& paint, const VectorScissor&) override;
    void triangles(const VectorPaint&, const CompositeOperation&, const VectorScissor&, const VectorVertex*,
                   int32_t) override
    {
    }

    bool antiAlias = true;
    bool circles = false;
    std::vector<RecordedDraw> draws;
    // Live textures by id, with their texels.
    std::map<int32_t, std::vector<uint8_t>> textures;
    // Ids in the order of the delete calls, including those that matched no live texture.
    std::vector<int32_t> deleted;
    int flushes = 0;

private:
    // Adds a draw with the parts the kinds share and returns it for the caller to complete.
    RecordedDraw& record(RecordedDraw::Kind kind, const VectorPaint& paint, const CompositeOperation& op,
                         const VectorPath* paths, int32_t count);
    int32_t nextId_ = 0;
};

} // namespace tolvan::test
