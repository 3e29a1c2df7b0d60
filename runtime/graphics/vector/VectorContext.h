#pragma once
// The vector path renderer of a canvas: a state stack, a list of path commands in canvas
// pixels, their flattening and expansion into anti-aliased triangles, and a back end that
// records what to draw and draws it at the end of the frame. Paint transforms apply when a
// fill or stroke is drawn; fillRect and clearRect leave the current path alone; clips nest.
// Main (GL) thread only; one per canvas.

#include "runtime/graphics/vector/PathCache.h"
#include "runtime/graphics/vector/VectorBackend.h"
#include "runtime/graphics/vector/VectorPaint.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace tolvan {

struct ImageQuad;
struct TextCommand;

struct VectorState {
    CompositeOperation composite;
    VectorPaint fill = VectorPaint::color({1, 1, 1, 1});
    VectorPaint stroke = VectorPaint::color({0, 0, 0, 1});
    float strokeWidth = 1;
    float miterLimit = 10;
    int32_t lineJoin = LineMiter;
    int32_t lineCap = LineButt;
    float alpha = 1;
    VectorTransform xform = transform2d::identity();
    VectorScissor scissor;
    // Clips pushed while this state was on top: restoring it pops them.
    int32_t clipDepth = 0;
};

// The drawing statistics of a frame.
struct VectorStatistics {
    int32_t drawCalls = 0;
    int32_t fillTriangles = 0;
    int32_t strokeTriangles = 0;
    int32_t textTriangles = 0;
};

enum VectorCommand : int32_t { CommandMoveTo = 0, CommandLineTo = 1, CommandBezierTo = 2, CommandClose = 3,
                               CommandWinding = 4 };

class VectorContext {
public:
    static constexpr int kMaxStates = 32;
    static constexpr int kGradientTexels = 1024;

    // Null when there is no back end.
    static std::unique_ptr<VectorContext> create(std::unique_ptr<VectorBackend> backend);
    ~VectorContext();
    VectorContext(const VectorContext&) = delete;
    VectorContext& operator=(const VectorContext&) = delete;

    VectorBackend& backend() { return *backend_; }

    // A new frame starts from the default state, or with `keepStyle` from the paints, line
    // settings, alpha and composite of the state on top at the end of the last frame (a canvas's
    // styles outlive its flushes; its transform and clips do not).
    void beginFrame(float width, float height, float devicePixelRatio, bool keepStyle = false);
    void cancelFrame();
    void endFrame(bool flipY);
    // Whether the back end would draw what is recorded before the frame ends (see
    // VectorBackend::partDue); flushPart draws it, and the frame goes on with its state, path
    // and clips as they are.
    bool partDue() const { return backend_->partDue(); }
    void flushPart(bool flipY) { backend_->flush(flipY); }

    void save();
    void restore();
    void reset();
    const VectorState& state() const { return states_[size_t(depth_ - 1)]; }

    void setStrokeWidth(float width);
    float strokeWidth() const { return state().strokeWidth; }
    void setLineCap(int32_t cap);
    void setLineJoin(int32_t join);
    void setMiterLimit(float limit);
    void setGlobalAlpha(float alpha);
    void setFillColor(const VectorColor& color);
    void setStrokeColor(const VectorColor& color);
    // Stored as given: the transform current at fill or stroke time applies.
    void setFillPaint(const VectorPaint& paint);
    void setStrokePaint(const VectorPaint& paint);
    void setCompositeOperation(const CompositeOperation& op);

    void translate(float x, float y);
    void rotate(float angle);
    void scale(float x, float y);
    void transform(float a, float b, float c, float d, float e, float f);
    void resetTransform();

    void beginPath();
    void moveTo(float x, float y);
    void lineTo(float x, float y);
    void bezierTo(float c1x, float c1y, float c2x, float c2y, float x, float y);
    void quadTo(float cx, float cy, float x, float y);
    // dir: WindingCCW turns with decreasing angles, WindingCW with increasing ones.
    void arc(float cx, float cy, float r, float a0, float a1, int32_t dir);
    void closePath();
    void rect(float x, float y, float w, float h);
    void pathWinding(int32_t dir);

    void fill();
    void stroke();
    void fillRect(float x, float y, float w, float h);
    void clearRect(float x, float y, float w, float h);
    void clip();
    void drawTextCommand(std::unique_ptr<TextCommand> command);
    void drawImageCommand(std::unique_ptr<ImageQuad> command);

    // A gradient drawn from a 1,024 x 1 texture of its stops.
    VectorPaint linearGradient(const GradientStop* stops, int count, float x0, float y0, float x1, float y1);
    VectorPaint radialGradient(const GradientStop* stops, int count, float x0, float y0, float r0, float x1, float y1,
                               float r1);
    // The gradient texture's RGBA texels for `stops`, in offset order.
    static std::vector<uint8_t> gradientTexels(const GradientStop* stops, int count);

    const VectorStatistics& statistics() const { return statistics_; }
    const std::vector<float>& commands() const { return commands_; }
    float tessellationTolerance() const { return tessTol_; }
    float fringeWidth() const { return fringeWidth_; }

private:
    explicit VectorContext(std::unique_ptr<VectorBackend> backend);
    VectorState& top() { return states_[size_t(depth_ - 1)]; }
    void setDevicePixelRatio(float ratio);
    void appendCommands(float* values, size_t count);
    void flatten();
    void fillCache(PathCache& cache, VectorPaint paint, const CompositeOperation& op, bool applyAlpha);
    // The box's corners through the transform, in path order; whether its edges lie on device
    // pixel boundaries.
    bool deviceBox(float x, float y, float w, float h, float (&device)[4][2]) const;
    void rectPath(const float (&device)[4][2]);
    // Fills or erases the box: a box on pixel boundaries goes to the back end as one convex
    // path of four corners without the path cache; any other through the rectangle's path.
    void fillBox(float x, float y, float w, float h, const VectorPaint& paint, const CompositeOperation& op,
                 bool applyAlpha);
    // Whether the path is one whole circle that the back end drew as a circle.
    bool fillCirclePath(const VectorPaint& paint);
    int32_t makeGradientTexture(const GradientStop* stops, int count);
    void deleteRetiredGradients();

    std::unique_ptr<VectorBackend> backend_;
    std::vector<float> commands_;
    float commandX_ = 0, commandY_ = 0;
    std::array<VectorState, kMaxStates> states_{};
    int depth_ = 0;
    int ignoredSaves_ = 0;
    PathCache cache_;
    PathCache rectCache_;
    // The current path is one whole circle, in device pixels (an arc of a full turn begun on an
    // empty path under a transform that keeps circles round, then at most a close).
    struct Circle {
        bool valid = false;
        float cx = 0, cy = 0, r = 0;
    } circle_;
    size_t flattened_ = 0;
    float tessTol_ = 0.25f, distTol_ = 0.01f, fringeWidth_ = 1, devicePixelRatio_ = 1;
    VectorStatistics statistics_;
    int32_t gradientTexture_ = 0;
    // Gradient textures replaced by newer ones, deleted once no flush or state needs them.
    std::vector<int32_t> retiredGradients_;
};

} // namespace tolvan
