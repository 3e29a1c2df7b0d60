/*
 * Records canvas path calls as a flat list of float commands, turns them into polygons when
 * something is drawn, and hands the result to the back end with a paint. Points pass through the
 * current transform as they are recorded, while paints keep their own transform until a draw
 * combines the two. fill, stroke and clip share one path and one cache, which flatten extends with
 * the commands added since its last run; boxes bypass both, so the current path survives them.
 * State is read and written through the top of a stack that must hold at least one entry, which
 * the constructor and beginFrame see to. Draws wait in the back end for a flush, so replaced
 * gradient textures are kept until endFrame has flushed and no state on the stack uses them.
 */
#include "runtime/graphics/vector/VectorContext.h"

#include "runtime/graphics/vector/ImageQuad.h"
#include "runtime/graphics/vector/TextCommand.h"

#include <algorithm>
#include <cmath>

namespace tolvan {
namespace {

constexpr float kPi = 3.14159265358979323846f;
// Passed to the joins of fills and clips. The miter limit in the state affects strokes only.
constexpr float kFillMiterLimit = 2.4f;

// One NaN or infinity among the values makes the caller drop its whole call, so the path or
// transform stays as it was.
bool finite(std::initializer_list<float> values)
{
    return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

// Callers pass a copy of the state's paint. Scaling the stored paint instead would compound the
// alpha from one draw to the next.
void multiplyAlpha(VectorPaint& paint, float alpha)
{
    paint.inner.a *= alpha;
    paint.outer.a *= alpha;
}

// Handle 0 means no texture, so a plain colour does not count as a user of one.
bool paintUsesTexture(const VectorPaint& paint, int32_t texture) { return texture != 0 && paint.image == texture; }

} // namespace

std::unique_ptr<VectorContext> VectorContext::create(std::unique_ptr<VectorBackend> backend)
{
    if (!backend)
        return nullptr;
    // The constructor is private, so std::make_unique could not reach it.
    return std::unique_ptr<VectorContext>(new VectorContext(std::move(backend)));
}

VectorContext::VectorContext(std::unique_ptr<VectorBackend> backend) : backend_(std::move(backend))
{
    commands_.reserve(256);
    // save must come before reset: it raises the depth from 0 to 1, and reset writes through
    // top(), which indexes depth_ - 1. The first save copies nothing, so reset is what gives the
    // bottom state its defaults.
    save();
    reset();
    setDevicePixelRatio(1.0f);
}

VectorContext::~VectorContext()
{
    // The destructor body runs before the members are destroyed, so the back end still exists to
    // delete the textures it made.
    for (int32_t texture : retiredGradients_)
        backend_->deleteTexture(texture);
    if (gradientTexture_)
        backend_->deleteTexture(gradientTexture_);
}

// Keeps the tolerances and the fringe constant in device pixels while paths stay in canvas units.
// A ratio of 2 gives a tessellation tolerance of 0.125, a distance tolerance of 0.005 and a fringe
// of 0.5. The ratio is a divisor and must be positive.
void VectorContext::setDevicePixelRatio(float ratio)
{
    tessTol_ = 0.25f / ratio;
    distTol_ = 0.01f / ratio;
    fringeWidth_ = 1.0f / ratio;
    devicePixelRatio_ = ratio;
}

void VectorContext::beginFrame(float width, float height, float devicePixelRatio, bool keepStyle)
{
    // Copied by value before the stack is rebuilt, because the reset below overwrites the bottom
    // entry, which may be this very state.
    const VectorState last = depth_ > 0 ? state() : VectorState();
    depth_ = 0;
    ignoredSaves_ = 0;
    save();
    reset();
    // Transform, scissor and clip count are left out on purpose and keep the defaults that reset
    // gave them.
    if (keepStyle) {
        VectorState& now = top();
        now.composite = last.composite;
        now.fill = last.fill;
        now.stroke = last.stroke;
        now.strokeWidth = last.strokeWidth;
        now.miterLimit = last.miterLimit;
        now.lineJoin = last.lineJoin;
        now.lineCap = last.lineCap;
        now.alpha = last.alpha;
    }
    // Zero, negative and NaN ratios all fail the comparison and become 1, which keeps the
    // divisions in setDevicePixelRatio valid.
    setDevicePixelRatio(devicePixelRatio > 0 ? devicePixelRatio : 1.0f);
    backend_->viewport(width, height, devicePixelRatio_);
    statistics_ = {};
}

void VectorContext::cancelFrame() { backend_->cancel(); }

void VectorContext::endFrame(bool flipY)
{
    circle_.valid = false;
    commands_.clear();
    flattened_ = 0;
    cache_.clear();
    // Flushed before the retired gradients go, since recorded draws may still refer to their
    // textures. The state stack is left alone, so the next beginFrame can carry its styles over.
    backend_->flush(flipY);
    deleteRetiredGradients();
}

void VectorContext::save()
{
    if (depth_ >= kMaxStates) {
        // Remembered so that the matching restore does not pop a state saved earlier.
        ++ignoredSaves_;
        return;
    }
    if (depth_ > 0) {
        states_[size_t(depth_)] = states_[size_t(depth_ - 1)];
        // The clips counted so far belong to the saved state. Copying the count too would make
        // restore pop them once for each level.
        states_[size_t(depth_)].clipDepth = 0;
    }
    ++depth_;
}

void VectorContext::restore()
{
    // Ignored saves are the innermost ones, so they are matched first. From depth 1, 33 saves in a
    // row store 31 states and ignore 2; the first two restores then only lower the counter, and
    // the third pops a state.
    if (ignoredSaves_ > 0) {
        --ignoredSaves_;
        return;
    }
    // The bottom state stays, with its clips, however many unmatched restores arrive, so top() has
    // an entry to refer to.
    if (depth_ <= 1)
        return;
    // One pop for each clip made while this state was on top, so the back end returns to the clips
    // in force at the matching save.
    for (int32_t i = 0; i < top().clipDepth; ++i)
        backend_->clipPop();
    --depth_;
}

void VectorContext::reset() { top() = VectorState(); }

void VectorContext::setStrokeWidth(float width)
{
    // A non-finite width keeps the previous one. Zero and negative widths are stored, and stroke
    // clamps the scaled width to between 0 and 200.
    if (std::isfinite(width))
        top().strokeWidth = width;
}

void VectorContext::setLineCap(int32_t cap) { top().lineCap = cap; }
void VectorContext::setLineJoin(int32_t join) { top().lineJoin = join; }
void VectorContext::setMiterLimit(float limit) { top().miterLimit = limit; }
// Kept apart from the paints and multiplied in when something is drawn, so a change applies to
// later draws without setting the colours again.
void VectorContext::setGlobalAlpha(float alpha) { top().alpha = alpha; }
void VectorContext::setFillColor(const VectorColor& color) { top().fill = VectorPaint::color(color); }
void VectorContext::setStrokeColor(const VectorColor& color) { top().stroke = VectorPaint::color(color); }
void VectorContext::setFillPaint(const VectorPaint& paint) { top().fill = paint; }
void VectorContext::setStrokePaint(const VectorPaint& paint) { top().stroke = paint; }
void VectorContext::setCompositeOperation(const CompositeOperation& op) { top().composite = op; }

// Transform changes affect only points recorded afterwards; those already in the command list were
// transformed when they were added.
void VectorContext::translate(float x, float y) { transform2d::premultiply(top().xform, transform2d::translation(x, y)); }
void VectorContext::rotate(float angle) { transform2d::premultiply(top().xform, transform2d::rotation(angle)); }
void VectorContext::scale(float x, float y) { transform2d::premultiply(top().xform, transform2d::scaling(x, y)); }

void VectorContext::transform(float a, float b, float c, float d, float e, float f)
{
    if (finite({a, b, c, d, e, f}))
        transform2d::premultiply(top().xform, {a, b, c, d, e, f});
}

void VectorContext::resetTransform() { top().xform = transform2d::identity(); }

// Transforms the points in place and appends the result, so `values` must be a scratch array of
// the caller's and start with a command. Commands are stored as floats among their coordinates,
// and small whole numbers like these convert back exactly.
void VectorContext::appendCommands(float* values, size_t count)
{
    const int32_t first = int32_t(values[0]);
    // Closing a whole circle changes nothing; anything else makes it another path.
    if (first != CommandClose || count != 1)
        circle_.valid = false;
    // Read before the loop below overwrites the points, because quadTo combines these with control
    // points that are not yet transformed.
    if (first != CommandClose && first != CommandWinding) {
        commandX_ = values[count - 2];
        commandY_ = values[count - 1];
    }
    const VectorTransform& xform = top().xform;
    // Steps over one command at a time: its number, then one point for a move or line, three for a
    // curve. A winding carries one plain value that must be skipped untransformed, and a close
    // carries nothing.
    for (size_t i = 0; i < count;) {
        const int32_t command = int32_t(values[i]);
        int points = 0;
        if (command == CommandMoveTo || command == CommandLineTo)
            points = 1;
        else if (command == CommandBezierTo)
            points = 3;
        else if (command == CommandWinding)
            ++i;
        ++i;
        for (int p = 0; p < points; ++p, i += 2)
            transform2d::apply(xform, values[i], values[i + 1], values[i], values[i + 1]);
    }
    commands_.insert(commands_.end(), values, values + count);
}

void VectorContext::beginPath()
{
    // These four are reset together: flattened_ is an index into commands_, and cache_ holds what
    // the commands before that index produced.
    circle_.valid = false;
    commands_.clear();
    flattened_ = 0;
    cache_.clear();
}

void VectorContext::moveTo(float x, float y)
{
    if (!finite({x, y}))
        return;
    float values[] = {float(CommandMoveTo), x, y};
    appendCommands(values, 3);
}

void VectorContext::lineTo(float x, float y)
{
    if (!finite({x, y}))
        return;
    float values[] = {float(CommandLineTo), x, y};
    appendCommands(values, 3);
}

void VectorContext::bezierTo(float c1x, float c1y, float c2x, float c2y, float x, float y)
{
    if (!finite({c1x, c1y, c2x, c2y, x, y}))
        return;
    float values[] = {float(CommandBezierTo), c1x, c1y, c2x, c2y, x, y};
    appendCommands(values, 7);
}

// Raises the quadratic curve to a cubic by putting each control point two thirds of the way from
// an end towards the given one. From (0, 0) with control (3, 3) to (6, 0), they are (2, 2) and (4,
// 2). Non-finite input is caught in bezierTo.
void VectorContext::quadTo(float cx, float cy, float x, float y)
{
    const float x0 = commandX_, y0 = commandY_;
    bezierTo(x0 + 2.0f / 3.0f * (cx - x0), y0 + 2.0f / 3.0f * (cy - y0), x + 2.0f / 3.0f * (cx - x),
             y + 2.0f / 3.0f * (cy - y), x, y);
}

// Approximates the arc by up to five cubic curves, about one per quarter turn. On a path that
// already has commands, a line joins it to the arc's start.
void VectorContext::arc(float cx, float cy, float r, float a0, float a1, int32_t dir)
{
    if (!finite({cx, cy, r, a0, a1}))
        return;
    const int32_t leading = commands_.empty() ? CommandMoveTo : CommandLineTo;
    const bool startsPath = commands_.empty();
    float da = a1 - a0;
    // A sweep of a full turn or more, in either sign, becomes exactly one turn in the asked
    // direction. A smaller one is moved by whole turns until its sign fits: clockwise from 0 to
    // -pi/2 becomes 3/2 pi.
    if (dir == WindingCW) {
        if (std::fabs(da) >= kPi * 2)
            da = kPi * 2;
        else
            while (da < 0.0f)
                da += kPi * 2;
    } else {
        if (std::fabs(da) >= kPi * 2)
            da = -kPi * 2;
        else
            while (da > 0.0f)
                da -= kPi * 2;
    }
    // A sweep of 3/2 pi gives 3 pieces of a quarter turn each, with a kappa of about 0.552, the
    // length of a control arm for radius 1. The cap of 5 matches the size of `values`: a start
    // point of 3 floats and 5 curves of 7.
    const int ndivs = std::max(1, std::min(int(std::fabs(da) / (kPi * 0.5f) + 0.5f), 5));
    const float hda = (da / float(ndivs)) / 2.0f;
    float kappa = std::fabs(4.0f / 3.0f * (1.0f - std::cos(hda)) / std::sin(hda));
    // The tangents computed below point towards growing angles, so a counter-clockwise arc needs
    // them reversed.
    if (dir == WindingCCW)
        kappa = -kappa;

    float values[3 + 5 * 7];
    size_t count = 0;
    float px = 0, py = 0, ptanx = 0, ptany = 0;
    for (int i = 0; i <= ndivs; ++i) {
        const float a = a0 + da * (float(i) / float(ndivs));
        const float dx = std::cos(a), dy = std::sin(a);
        const float x = cx + dx * r, y = cy + dy * r;
        const float tanx = -dy * r * kappa, tany = dx * r * kappa;
        // The first pass only places the start point. Each later pass closes a curve using the
        // point and tangent remembered from the pass before.
        if (i == 0) {
            values[count++] = float(leading);
            values[count++] = x;
            values[count++] = y;
        } else {
            values[count++] = float(CommandBezierTo);
            values[count++] = px + ptanx;
            values[count++] = py + ptany;
            values[count++] = x - tanx;
            values[count++] = y - tany;
            values[count++] = x;
            values[count++] = y;
        }
        px = x;
        py = y;
        ptanx = tanx;
        ptany = tany;
    }
    // Must precede the circle test, since appendCommands clears circle_.valid for these commands.
    appendCommands(values, count);
    // A full turn on an empty path under rotation, uniform scale and translation alone is a
    // circle on the target too.
    const VectorTransform& t = top().xform;
    // The first pair accepts rotation with uniform scale, the second the same with a mirror, as in
    // a scale of (2, -2).
    const bool round = (t[0] == t[3] && t[1] == -t[2]) || (t[0] == -t[3] && t[1] == t[2]);
    // startsPath was noted before the append, because the command list is no longer empty here.
    if (startsPath && std::fabs(da) >= kPi * 2 && r > 0 && round) {
        circle_.valid = true;
        transform2d::apply(t, cx, cy, circle_.cx, circle_.cy);
        // The length of the transform's first column is its scale: under a scale of 2, a radius of
        // 5 becomes 10.
        circle_.r = r * std::sqrt(t[0] * t[0] + t[1] * t[1]);
    }
}

void VectorContext::closePath()
{
    float values[] = {float(CommandClose)};
    appendCommands(values, 1);
}

// Adds a closed sub-path to the current path. Unlike fillRect, it also records a box of zero width
// or height.
void VectorContext::rect(float x, float y, float w, float h)
{
    if (!finite({x, y, w, h}))
        return;
    float values[] = {float(CommandMoveTo), x, y, float(CommandLineTo), x, y + h, float(CommandLineTo), x + w, y + h,
                      float(CommandLineTo), x + w, y, float(CommandClose)};
    appendCommands(values, std::size(values));
}

// Recorded in sequence with the other commands, so it reaches the cache after the sub-paths before
// it. It also ends the whole-circle shortcut.
void VectorContext::pathWinding(int32_t dir)
{
    float values[] = {float(CommandWinding), float(dir)};
    appendCommands(values, 2);
}

// Feeds the cache only the commands from flattened_ on. After a moveTo, a lineTo and a fill, the
// index is 6, and a further lineTo and stroke add just the one new point instead of the whole path
// again.
void VectorContext::flatten()
{
    const size_t count = commands_.size();
    size_t i = flattened_;
    while (i < count) {
        const int32_t command = int32_t(commands_[i]);
        switch (command) {
        case CommandMoveTo:
            cache_.addPath();
            cache_.addPoint(commands_[i + 1], commands_[i + 2], PointCorner, distTol_);
            i += 3;
            break;
        case CommandLineTo:
        case CommandBezierTo: {
            // A segment with no sub-path, or after a closed one, starts a sub-path: at its own
            // point for a line, at the closed sub-path's start otherwise (as a canvas does).
            float sx = 0, sy = 0;
            if (!cache_.hasPath()) {
                cache_.addPath();
            } else if (cache_.lastPathClosed() && cache_.lastPathStart(sx, sy)) {
                cache_.addPath();
                cache_.addPoint(sx, sy, PointCorner, distTol_);
            }
            if (command == CommandLineTo) {
                cache_.addPoint(commands_[i + 1], commands_[i + 2], PointCorner, distTol_);
                i += 3;
            } else {
                // The curve needs the previous point to start from. Without one it adds nothing,
                // but its seven values are still skipped.
                float lx = 0, ly = 0;
                if (cache_.lastPoint(lx, ly)) {
                    const float* c = &commands_[i + 1];
                    cache_.tessellateBezier(lx, ly, c[0], c[1], c[2], c[3], c[4], c[5], 0, PointCorner, tessTol_,
                                            distTol_);
                }
                i += 7;
            }
            break;
        }
        case CommandClose:
            cache_.closePath();
            i += 1;
            break;
        case CommandWinding:
            cache_.setWinding(int32_t(commands_[i + 1]));
            i += 2;
            break;
        default:
            i += 1;
            break;
        }
    }
    flattened_ = count;
}

// Expects the paint's transform to be combined with the state's already. The paint is taken by
// value, so the global alpha changes only this copy.
void VectorContext::fillCache(PathCache& cache, VectorPaint paint, const CompositeOperation& op, bool applyAlpha)
{
    const VectorState& state = this->state();
    const float aa = backend_->edgeAntiAlias() ? fringeWidth_ : 0.0f;
    cache.expandFill(aa, LineMiter, kFillMiterLimit, fringeWidth_);
    if (applyAlpha)
        multiplyAlpha(paint, state.alpha);
    const auto& paths = cache.paths();
    if (paths.empty())
        return;
    backend_->fill(paint, op, state.scissor, fringeWidth_, cache.bounds(), paths.data(), int32_t(paths.size()));
    statistics_.drawCalls += 2;
    // n vertices in a fan or strip make n - 2 triangles, so 4 count as 2. The lower bound stops an
    // empty part from subtracting.
    for (const VectorPath& path : paths)
        statistics_.fillTriangles += std::max(0, path.nfill - 2) + std::max(0, path.nstroke - 2);
}

// A false result leaves nothing drawn, and fill goes on with the path. At a pixel ratio of 1 a
// radius of 0.4 is refused, while at 2 it covers 0.8 device pixels and may pass.
bool VectorContext::fillCirclePath(const VectorPaint& paint)
{
    // Only a solid colour: a gradient's or pattern's geometry is the path's. Below half a pixel
    // the path's own fringe is closer to what is drawn.
    if (!circle_.valid || !backend_->edgeAntiAlias() || paint.image != 0 || paint.kind != PaintKind::Linear ||
        !(paint.inner == paint.outer) || circle_.r * devicePixelRatio_ < 0.5f || !std::isfinite(circle_.r))
        return false;
    // The paint's transform is not combined with the state's here, as one colour looks the same
    // under any transform.
    VectorPaint colour = paint;
    multiplyAlpha(colour, state().alpha);
    if (!backend_->fillCircle(colour, state().composite, state().scissor, circle_.cx, circle_.cy, circle_.r))
        return false;
    statistics_.drawCalls += 1;
    statistics_.fillTriangles += 2;
    return true;
}

void VectorContext::fill()
{
    VectorPaint paint = state().fill;
    if (fillCirclePath(paint))
        return;
    // The paint's transform is combined now rather than when it was set, so a gradient follows the
    // transform in force at this fill. The path itself stays for a later stroke or clip.
    transform2d::multiply(paint.xform, state().xform);
    flatten();
    cache_.prepare(distTol_);
    fillCache(cache_, paint, state().composite, true);
}

void VectorContext::stroke()
{
    const VectorState& state = this->state();
    // The points are already transformed, so the width has to be scaled to match them. A
    // non-uniform scale gives one averaged width along the whole line.
    float width = std::clamp(state.strokeWidth * transform2d::averageScale(state.xform), 0.0f, 200.0f);
    VectorPaint paint = state.stroke;
    // At a pixel ratio of 1, a width of 0.25 is drawn 1 wide with a quarter of its alpha.
    if (width < fringeWidth_) {
        // Thinner than a pixel: one pixel wide, as transparent as the part of it the line covers.
        multiplyAlpha(paint, std::clamp(width / fringeWidth_, 0.0f, 1.0f));
        width = fringeWidth_;
    }
    transform2d::multiply(paint.xform, state.xform);
    multiplyAlpha(paint, state.alpha);

    flatten();
    cache_.prepare(distTol_);
    const float aa = backend_->edgeAntiAlias() ? fringeWidth_ : 0.0f;
    // Takes half the width, the distance from the centre line to each edge.
    cache_.expandStroke(width * 0.5f, aa, state.lineCap, state.lineJoin, state.miterLimit, tessTol_);
    const auto& paths = cache_.paths();
    if (paths.empty())
        return;
    backend_->stroke(paint, state.composite, state.scissor, fringeWidth_, width, paths.data(), int32_t(paths.size()));
    statistics_.drawCalls += 1;
    for (const VectorPath& path : paths)
        statistics_.strokeTriangles += std::max(0, path.nstroke - 2);
}

// Fills `device` whatever it returns, since fillBox builds the general path from the same corners.
bool VectorContext::deviceBox(float x, float y, float w, float h, float (&device)[4][2]) const
{
    const VectorTransform& xform = state().xform;
    const float corners[4][2] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
    bool onPixels = true;
    for (size_t i = 0; i < 4; ++i) {
        float& px = device[i][0];
        float& py = device[i][1];
        transform2d::apply(xform, corners[i][0], corners[i][1], px, py);
        // Dividing by the fringe converts to device pixels: 10.5 is a boundary at a ratio of 2,
        // where it is pixel 21, but not at 1. The comparison is exact, and a rounding error merely
        // sends the box through the general path.
        onPixels = onPixels && px / fringeWidth_ == std::round(px / fringeWidth_) &&
                   py / fringeWidth_ == std::round(py / fringeWidth_);
    }
    // Axis-aligned, as drawn or turned by a quarter.
    const bool upright = device[0][1] == device[1][1] && device[1][0] == device[2][0] &&
                         device[2][1] == device[3][1] && device[3][0] == device[0][0];
    // A 4 by 2 box turned by a quarter has corners such as (0, 0), (0, 4), (-2, 4), (-2, 0), which
    // fail the upright test and pass this one.
    const bool turned = device[0][0] == device[1][0] && device[1][1] == device[2][1] &&
                        device[2][0] == device[3][0] && device[3][1] == device[0][1];
    return onPixels && (upright || turned);
}

void VectorContext::rectPath(const float (&device)[4][2])
{
    // Uses its own cache, so cache_ and flattened_ still describe the current path afterwards. The
    // corners are already transformed and therefore go straight in instead of through
    // appendCommands.
    rectCache_.clear();
    rectCache_.addPath();
    for (const auto& corner : device)
        rectCache_.addPoint(corner[0], corner[1], PointCorner, distTol_);
    rectCache_.closePath();
    rectCache_.prepare(distTol_);
}

void VectorContext::fillBox(float x, float y, float w, float h, const VectorPaint& paint,
                            const CompositeOperation& op, bool applyAlpha)
{
    float device[4][2] = {};
    if (!deviceBox(x, y, w, h, device)) {
        rectPath(device);
        fillCache(rectCache_, paint, op, applyAlpha);
        return;
    }
    // Whole pixels: no fringe, so the box is its four corners, turned counter-clockwise as
    // the path cache turns a fill's path.
    VectorVertex corners[4];
    // Sums twice the signed area over two triangles from the first corner. A 4 by 2 box given as
    // (0, 0), (4, 0), (4, 2), (0, 2) sums to -16 and is reversed; a box with a negative width
    // comes out the other way round and may need no turn.
    float area = 0;
    for (size_t i = 0; i < 4; ++i)
        corners[i] = {device[i][0], device[i][1], 0.5f, 1.0f};
    for (size_t i = 2; i < 4; ++i)
        area += (corners[i].x - corners[0].x) * (corners[i - 1].y - corners[0].y) -
                (corners[i - 1].x - corners[0].x) * (corners[i].y - corners[0].y);
    if (area < 0)
        std::reverse(std::begin(corners), std::end(corners));
    VectorPath path;
    path.count = 4;
    path.closed = true;
    path.convex = true;
    // The vertices and the path live on this stack frame, so the back end has to be done reading
    // them when its fill returns.
    path.fill = corners;
    path.nfill = 4;
    // Corners 0 and 2 are opposite each other in either order, and the sides are parallel to the
    // axes, so these two give the full bounds.
    const float bounds[4] = {std::min(corners[0].x, corners[2].x), std::min(corners[0].y, corners[2].y),
                             std::max(corners[0].x, corners[2].x), std::max(corners[0].y, corners[2].y)};
    VectorPaint drawn = paint;
    if (applyAlpha)
        multiplyAlpha(drawn, state().alpha);
    backend_->fill(drawn, op, state().scissor, fringeWidth_, bounds, &path, 1);
    statistics_.drawCalls += 2;
    statistics_.fillTriangles += 2;
}

void VectorContext::fillRect(float x, float y, float w, float h)
{
    // A box of no area covers nothing (its fringe alone would draw a faint line).
    if (!finite({x, y, w, h}) || w == 0 || h == 0)
        return;
    VectorPaint paint = state().fill;
    transform2d::multiply(paint.xform, state().xform);
    fillBox(x, y, w, h, paint, state().composite, true);
}

void VectorContext::clearRect(float x, float y, float w, float h)
{
    if (!finite({x, y, w, h}) || w == 0 || h == 0)
        return;
    // Erases by coverage: inside the box the destination goes to transparent, and a pixel the
    // box's edge half covers keeps half of what it held.
    const CompositeOperation erase{BlendZero, BlendOneMinusSrcAlpha, BlendZero, BlendOneMinusSrcAlpha};
    // The opaque source alpha makes the erasure complete where coverage is full. Global alpha is
    // left out, because at 0.5 it would leave half of the old content behind.
    fillBox(x, y, w, h, VectorPaint::color({0, 0, 0, 1}), erase, false);
}

void VectorContext::clip()
{
    // Counted even if the path turns out empty. There is no early return below, so the back end
    // gets one clip for each pop that restore will issue.
    ++top().clipDepth;
    flatten();
    cache_.prepare(distTol_);
    cache_.calculateJoins(0.0f, LineMiter, kFillMiterLimit);
    cache_.expandClip();
    const auto& paths = cache_.paths();
    backend_->clip(state().composite, paths.data(), int32_t(paths.size()));
}

void VectorContext::drawTextCommand(std::unique_ptr<TextCommand> command)
{
    if (!command)
        return;
    // The fill paint serves stroked text too, with its alpha replaced. Of the state, only paint
    // and scissor go along; the transform does not.
    VectorPaint paint = state().fill;
    // Stroked text has no colour alpha of its own here: only the global alpha applies.
    if (command->stroke)
        paint.inner.a = paint.outer.a = state().alpha;
    else
        multiplyAlpha(paint, state().alpha);
    backend_->text(std::move(command), paint, state().scissor);
}

void VectorContext::drawImageCommand(std::unique_ptr<ImageQuad> command)
{
    if (!command)
        return;
    // An image is drawn with the global alpha only, never with the fill colour's.
    const VectorPaint paint = VectorPaint::color({1, 1, 1, state().alpha});
    backend_->image(std::move(command), paint, state().scissor);
}

// Bakes the stops into one row of RGBA texels, each channel interpolated on its own. Without stops
// the row stays fully transparent.
std::vector<uint8_t> VectorContext::gradientTexels(const GradientStop* stops, int count)
{
    std::vector<uint8_t> texels(size_t(kGradientTexels) * 4, 0);
    if (!stops || count < 1)
        return texels;
    // A canvas keeps its stops in offset order, equal offsets in the order they were added.
    std::vector<GradientStop> sorted(stops, stops + count);
    // Clamped before sorting, so a stop at -1 ranks with those at 0; a non-finite offset counts as
    // 0.
    for (GradientStop& stop : sorted)
        stop.offset = std::isfinite(stop.offset) ? std::clamp(stop.offset, 0.0f, 1.0f) : 0.0f;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const GradientStop& a, const GradientStop& b) { return a.offset < b.offset; });

    auto channel = [](float value) { return uint8_t(std::clamp(value, 0.0f, 1.0f) * 255.0f); };
    // Fills the texels from a up to but excluding b, so neighbouring segments meet without gap or
    // overlap. Between stops at 0.25 and 0.75 that is texels 256 to 767; texel 512 is halfway, and
    // a channel going from 0 to 1 is stored there as 127. Two stops at one offset span no texels,
    // which gives a hard edge.
    auto segment = [&](float a, float b, const VectorColor& from, const VectorColor& to) {
        const int first = int(a * kGradientTexels), last = std::min(int(b * kGradientTexels), kGradientTexels);
        for (int i = first; i < last; ++i) {
            const float t = b > a ? (float(i) / kGradientTexels - a) / (b - a) : 0.0f;
            uint8_t* texel = &texels[size_t(i) * 4];
            texel[0] = channel(from.r + (to.r - from.r) * t);
            texel[1] = channel(from.g + (to.g - from.g) * t);
            texel[2] = channel(from.b + (to.b - from.b) * t);
            texel[3] = channel(from.a + (to.a - from.a) * t);
        }
    };
    // The first and last colours extend to the ends of the row. With a single stop the loop below
    // does nothing, and these two calls fill the row with its colour.
    segment(0.0f, sorted.front().offset, sorted.front().color, sorted.front().color);
    for (size_t i = 1; i < sorted.size(); ++i)
        segment(sorted[i - 1].offset, sorted[i].offset, sorted[i - 1].color, sorted[i].color);
    segment(sorted.back().offset, 1.0f, sorted.back().color, sorted.back().color);
    return texels;
}

// Makes a new texture on each call, even for the same stops, and becomes its owner.
int32_t VectorContext::makeGradientTexture(const GradientStop* stops, int count)
{
    const std::vector<uint8_t> texels = gradientTexels(stops, count);
    const int32_t texture = backend_->createTexture(TextureRgba, kGradientTexels, 1, ImageNearest, texels.data());
    // The previous gradient may still be waiting for the flush, or stay set in a state.
    if (gradientTexture_)
        retiredGradients_.push_back(gradientTexture_);
    gradientTexture_ = texture;
    return texture;
}

// Called after the flush, so only paints set in a live state still matter. Entries above depth_
// are stale and get overwritten by save before use. A paint kept by a caller outside the stack
// does not hold its texture here.
void VectorContext::deleteRetiredGradients()
{
    auto stillSet = [this](int32_t texture) {
        for (int i = 0; i < depth_; ++i) {
            if (paintUsesTexture(states_[size_t(i)].fill, texture) || paintUsesTexture(states_[size_t(i)].stroke, texture))
                return true;
        }
        return false;
    };
    std::erase_if(retiredGradients_, [&](int32_t texture) {
        if (stillSet(texture))
            return false;
        backend_->deleteTexture(texture);
        return true;
    });
}

VectorPaint VectorContext::linearGradient(const GradientStop* stops, int count, float x0, float y0, float x1, float y1)
{
    VectorPaint paint = VectorPaint::color({1, 1, 1, 1});
    const float dx = x1 - x0, dy = y1 - y0;
    // Maps the unit square's origin to the start of the line and (1, 0) to its end. From (10, 20)
    // to (30, 20) it is {20, 0, 0, 20, 10, 20}.
    paint.xform = {dx, dy, -dy, dx, x0, y0};
    paint.extent[0] = paint.extent[1] = 1;
    paint.feather = 0;
    paint.kind = PaintKind::Linear;
    paint.image = makeGradientTexture(stops, count);
    // A gradient line of no length paints nothing (HTML canvas, CanvasGradient).
    if ((dx == 0 && dy == 0) || !finite({x0, y0, x1, y1}))
        paint.inner = paint.outer = {};
    return paint;
}

VectorPaint VectorContext::radialGradient(const GradientStop* stops, int count, float x0, float y0, float r0, float x1,
                                          float y1, float r1)
{
    VectorPaint paint = VectorPaint::color({1, 1, 1, 1});
    paint.xform = transform2d::translation(x0, y0);
    // A radial paint reuses the shared fields: extent holds the offset from the first centre to
    // the second, radius the first radius and feather the second. Circles at (10, 10) with radius
    // 5 and (40, 50) with radius 20 give (30, 40), 5 and 20.
    paint.extent[0] = x1 - x0;
    paint.extent[1] = y1 - y0;
    paint.radius = r0;
    paint.feather = r1;
    paint.kind = PaintKind::Radial;
    paint.image = makeGradientTexture(stops, count);
    // Runs after the texture is made, so an invalid gradient still has a handle that is retired
    // and deleted like the others.
    if (r0 < 0 || r1 < 0 || !finite({x0, y0, r0, x1, y1, r1}))
        paint.inner = paint.outer = {};
    return paint;
}

} // namespace tolvan
