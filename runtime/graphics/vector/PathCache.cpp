/*
 * Turns path points into triangle vertices for fills, strokes and clips. Points are first gathered
 * into raw paths, curves being flattened on the way; `prepare` copies them into working paths with
 * directions and bounds, and an expand method then writes the vertices. The fill and stroke
 * expansions run `calculateJoins` first, as its bevel counts size the buffer. The expansions share
 * one vertex buffer and write it from the start, so the pointers left in the paths hold only until
 * the next expansion.
 */
#include "runtime/graphics/vector/PathCache.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tolvan {
namespace {

constexpr float kPi = 3.14159265358979323846f;

// Compares squared distances to spare a square root. The test is strict, so a tolerance of 0
// matches nothing, not even identical points.
bool pointEquals(float x1, float y1, float x2, float y2, float tol)
{
    const float dx = x2 - x1, dy = y2 - y1;
    return dx * dx + dy * dy < tol * tol;
}

// Returns the length from before scaling. Vectors of 1e-6 or shorter are left as they are, which
// avoids a division by zero; a zero-length segment keeps the direction (0, 0).
float normalize(float& x, float& y)
{
    const float d = std::sqrt(x * x + y * y);
    if (d > 1e-6f) {
        const float id = 1.0f / d;
        x *= id;
        y *= id;
    }
    return d;
}

// Twice the signed area in the y-down convention: positive for the solid (CCW) winding.
float polygonArea(const PathPoint* pts, int count)
{
    float area = 0;
    for (int i = 2; i < count; ++i) {
        const PathPoint& a = pts[0];
        const PathPoint& b = pts[i - 1];
        const PathPoint& c = pts[i];
        // Each term is twice the signed area of one triangle of the fan around pts[0]. For (0,0),
        // (0,1), (1,1), (1,0) the terms are 1 and 1, and the function returns 1.
        area += (c.x - a.x) * (b.y - a.y) - (b.x - a.x) * (c.y - a.y);
    }
    return area * 0.5f;
}

// A vertex writer over the scratch array.
struct Out {
    // No end is checked here, so the expand methods must reserve the most that the joins and caps
    // can write.
    VectorVertex* at;
    void put(float x, float y, float u, float v) { *at++ = {x, y, u, v}; }
};

// Offsets p1 by w to the left of travel, or to the right when w is negative. A bevel gives two
// points, one square to each segment; otherwise both results are the one mitre point.
void chooseBevel(bool bevel, const PathPoint& p0, const PathPoint& p1, float w, float& x0, float& y0, float& x1,
                 float& y1)
{
    if (bevel) {
        x0 = p1.x + p0.dy * w;
        y0 = p1.y - p0.dx * w;
        x1 = p1.x + p1.dy * w;
        y1 = p1.y - p1.dx * w;
    } else {
        x0 = p1.x + p1.dmx * w;
        y0 = p1.y + p1.dmy * w;
        x1 = x0;
        y1 = y0;
    }
}

// Fans around p1 on the outer side of the turn, while the inner side takes the mitre point or, for
// an inner bevel, two points. It writes at most 2 * ncap + 4 vertices, within what expandStroke
// reserves for a bevelled point.
void roundJoin(Out& out, const PathPoint& p0, const PathPoint& p1, float lw, float rw, float lu, float ru, int ncap)
{
    const float dlx0 = p0.dy, dly0 = -p0.dx;
    const float dlx1 = p1.dy, dly1 = -p1.dx;
    const bool inner = p1.flags & PointInnerBevel;
    if (p1.flags & PointLeft) {
        float lx0, ly0, lx1, ly1;
        chooseBevel(inner, p0, p1, lw, lx0, ly0, lx1, ly1);
        const float a0 = std::atan2(-dly0, -dlx0);
        float a1 = std::atan2(-dly1, -dlx1);
        // atan2 jumps at half a turn; taking off a full turn keeps the sweep running one way,
        // round the outside of the corner.
        if (a1 > a0)
            a1 -= kPi * 2;
        out.put(lx0, ly0, lu, 1);
        out.put(p1.x - dlx0 * rw, p1.y - dly0 * rw, ru, 1);
        // The arc gets its share of a half circle's ncap points: a 60 degree turn with ncap 8
        // gives ceil(2.67) = 3, at 0, 30 and 60 degrees. The lower bound of 2 keeps n - 1 above
        // zero.
        const int n = std::clamp(int(std::ceil((a0 - a1) / kPi * float(ncap))), 2, ncap);
        for (int i = 0; i < n; ++i) {
            const float a = a0 + float(i) / float(n - 1) * (a1 - a0);
            out.put(p1.x, p1.y, 0.5f, 1);
            out.put(p1.x + std::cos(a) * rw, p1.y + std::sin(a) * rw, ru, 1);
        }
        out.put(lx1, ly1, lu, 1);
        out.put(p1.x - dlx1 * rw, p1.y - dly1 * rw, ru, 1);
    } else {
        float rx0, ry0, rx1, ry1;
        chooseBevel(inner, p0, p1, -rw, rx0, ry0, rx1, ry1);
        const float a0 = std::atan2(dly0, dlx0);
        float a1 = std::atan2(dly1, dlx1);
        if (a1 < a0)
            a1 += kPi * 2;
        out.put(p1.x + dlx0 * lw, p1.y + dly0 * lw, lu, 1);
        out.put(rx0, ry0, ru, 1);
        const int n = std::clamp(int(std::ceil((a1 - a0) / kPi * float(ncap))), 2, ncap);
        for (int i = 0; i < n; ++i) {
            const float a = a0 + float(i) / float(n - 1) * (a1 - a0);
            out.put(p1.x + std::cos(a) * lw, p1.y + std::sin(a) * lw, lu, 1);
            out.put(p1.x, p1.y, 0.5f, 1);
        }
        out.put(p1.x + dlx1 * lw, p1.y + dly1 * lw, lu, 1);
        out.put(rx1, ry1, ru, 1);
    }
}

// Lays out the corner like roundJoin but without an arc. With PointBevel the outer side is cut
// flat (8 vertices); a point flagged only for its inner side keeps its outer mitre point, reached
// through the centre (10 vertices, the five pairs that the callers reserve).
void bevelJoin(Out& out, const PathPoint& p0, const PathPoint& p1, float lw, float rw, float lu, float ru)
{
    const float dlx0 = p0.dy, dly0 = -p0.dx;
    const float dlx1 = p1.dy, dly1 = -p1.dx;
    const bool inner = p1.flags & PointInnerBevel;
    if (p1.flags & PointLeft) {
        float lx0, ly0, lx1, ly1;
        chooseBevel(inner, p0, p1, lw, lx0, ly0, lx1, ly1);
        out.put(lx0, ly0, lu, 1);
        out.put(p1.x - dlx0 * rw, p1.y - dly0 * rw, ru, 1);
        if (p1.flags & PointBevel) {
            out.put(lx0, ly0, lu, 1);
            out.put(p1.x - dlx0 * rw, p1.y - dly0 * rw, ru, 1);
            out.put(lx1, ly1, lu, 1);
            out.put(p1.x - dlx1 * rw, p1.y - dly1 * rw, ru, 1);
        } else {
            const float rx0 = p1.x - p1.dmx * rw, ry0 = p1.y - p1.dmy * rw;
            out.put(p1.x, p1.y, 0.5f, 1);
            out.put(p1.x - dlx0 * rw, p1.y - dly0 * rw, ru, 1);
            out.put(rx0, ry0, ru, 1);
            // Repeating the vertex makes triangles of no area, so the strip can pass to the second
            // half of the corner without drawing anything extra.
            out.put(rx0, ry0, ru, 1);
            out.put(p1.x, p1.y, 0.5f, 1);
            out.put(p1.x - dlx1 * rw, p1.y - dly1 * rw, ru, 1);
        }
        out.put(lx1, ly1, lu, 1);
        out.put(p1.x - dlx1 * rw, p1.y - dly1 * rw, ru, 1);
    } else {
        float rx0, ry0, rx1, ry1;
        chooseBevel(inner, p0, p1, -rw, rx0, ry0, rx1, ry1);
        out.put(p1.x + dlx0 * lw, p1.y + dly0 * lw, lu, 1);
        out.put(rx0, ry0, ru, 1);
        if (p1.flags & PointBevel) {
            out.put(p1.x + dlx0 * lw, p1.y + dly0 * lw, lu, 1);
            out.put(rx0, ry0, ru, 1);
            out.put(p1.x + dlx1 * lw, p1.y + dly1 * lw, lu, 1);
            out.put(rx1, ry1, ru, 1);
        } else {
            const float lx0 = p1.x + p1.dmx * lw, ly0 = p1.y + p1.dmy * lw;
            out.put(p1.x + dlx0 * lw, p1.y + dly0 * lw, lu, 1);
            out.put(p1.x, p1.y, 0.5f, 1);
            out.put(lx0, ly0, lu, 1);
            out.put(lx0, ly0, lu, 1);
            out.put(p1.x + dlx1 * lw, p1.y + dly1 * lw, lu, 1);
            out.put(p1.x, p1.y, 0.5f, 1);
        }
        out.put(p1.x + dlx1 * lw, p1.y + dly1 * lw, lu, 1);
        out.put(rx1, ry1, ru, 1);
    }
}

// Butt caps ramp v over one fringe centred on the base point p - d·dir.
void buttCapStart(Out& out, const PathPoint& p, float dx, float dy, float w, float d, float aa, float u0, float u1)
{
    const float px = p.x - dx * d, py = p.y - dy * d;
    const float dlx = dy, dly = -dx;
    out.put(px + dlx * w - dx * aa, py + dly * w - dy * aa, u0, 0);
    out.put(px - dlx * w - dx * aa, py - dly * w - dy * aa, u1, 0);
    out.put(px + dlx * w, py + dly * w, u0, 1);
    out.put(px - dlx * w, py - dly * w, u1, 1);
}

void buttCapEnd(Out& out, const PathPoint& p, float dx, float dy, float w, float d, float aa, float u0, float u1)
{
    const float px = p.x + dx * d, py = p.y + dy * d;
    const float dlx = dy, dly = -dx;
    out.put(px + dlx * w, py + dly * w, u0, 1);
    out.put(px - dlx * w, py - dly * w, u1, 1);
    out.put(px + dlx * w + dx * aa, py + dly * w + dy * aa, u0, 0);
    out.put(px - dlx * w + dx * aa, py - dly * w + dy * aa, u1, 0);
}

void roundCapStart(Out& out, const PathPoint& p, float dx, float dy, float w, int ncap, float u0, float u1)
{
    const float px = p.x, py = p.y;
    const float dlx = dy, dly = -dx;
    // The rim runs from the right edge, round behind p, to the left edge, and each rim point is
    // paired with the centre at u 0.5. ncap must be at least 2 for the division, which
    // curveDivisions ensures.
    for (int i = 0; i < ncap; ++i) {
        const float a = float(i) / float(ncap - 1) * kPi;
        const float ax = std::cos(a) * w, ay = std::sin(a) * w;
        out.put(px - dlx * ax - dx * ay, py - dly * ax - dy * ay, u0, 1);
        out.put(px, py, 0.5f, 1);
    }
    out.put(px + dlx * w, py + dly * w, u0, 1);
    out.put(px - dlx * w, py - dly * w, u1, 1);
}

void roundCapEnd(Out& out, const PathPoint& p, float dx, float dy, float w, int ncap, float u0, float u1)
{
    const float px = p.x, py = p.y;
    const float dlx = dy, dly = -dx;
    out.put(px + dlx * w, py + dly * w, u0, 1);
    out.put(px - dlx * w, py - dly * w, u1, 1);
    // The mirror of the start cap: the arc leaves from the right edge, where the pair above ended,
    // and bulges forward past p.
    for (int i = 0; i < ncap; ++i) {
        const float a = float(i) / float(ncap - 1) * kPi;
        const float ax = std::cos(a) * w, ay = std::sin(a) * w;
        out.put(px, py, 0.5f, 1);
        out.put(px - dlx * ax + dx * ay, py - dly * ax + dy * ay, u0, 1);
    }
}

// The cap at a path's start (d points into the path) or end (d points out of it). Square caps
// use the butt pattern from a base pushed out by the half-width.
void addCap(Out& out, bool start, int32_t lineCap, const PathPoint& from, const PathPoint& to, float w, float aa,
            int ncap, float u0, float u1)
{
    float dx = to.x - from.x, dy = to.y - from.y;
    normalize(dx, dy);
    const PathPoint& p = start ? from : to;
    if (lineCap == LineRound) {
        if (start)
            roundCapStart(out, p, dx, dy, w, ncap, u0, u1);
        else
            roundCapEnd(out, p, dx, dy, w, ncap, u0, u1);
        return;
    }
    // Any other cap value writes no vertices, so the ribbon simply ends at its neighbouring joins.
    if (lineCap != LineButt && lineCap != LineSquare)
        return;
    // w already includes half a fringe. With a half-width of 5 and aa 1, w is 5.5: a square cap
    // has d 4.5, so v falls from 1 to 0 between 4.5 and 5.5 beyond the end point. A butt cap has d
    // -0.5, and v falls between 0.5 inside the end and 0.5 outside it.
    const float d = lineCap == LineSquare ? w - aa : -aa * 0.5f;
    if (start)
        buttCapStart(out, p, dx, dy, w, d, aa, u0, u1);
    else
        buttCapEnd(out, p, dx, dy, w, d, aa, u0, u1);
}

} // namespace

// Counts the steps needed for an arc of radius r, each step spanning the angle whose half has the
// cosine r / (r + tol). For r 10, tol 0.25 and half a turn, a step is about 0.443 radians, and
// 3.1416 / 0.443 = 7.1 rounds up to 8. tol must be above zero, or the step becomes zero.
int PathCache::curveDivisions(float r, float arc, float tol)
{
    const float da = std::acos(r / (r + tol)) * 2.0f;
    return std::max(2, int(std::ceil(arc / da)));
}

// The vertex buffer keeps its storage for the next expansion, and the bounds keep their old values
// until `prepare` runs again.
void PathCache::clear()
{
    rawPaths_.clear();
    rawPoints_.clear();
    paths_.clear();
    points_.clear();
}

void PathCache::addPath()
{
    RawPath path;
    // A path is a range of the shared point array, so only the last path can grow; starting a new
    // one fixes the range of the one before.
    path.first = int32_t(rawPoints_.size());
    rawPaths_.push_back(path);
}

void PathCache::addPoint(float x, float y, uint8_t flags, float distTol)
{
    if (rawPaths_.empty())
        return;
    RawPath& path = rawPaths_.back();
    if (path.count > 0) {
        RawPoint& last = rawPoints_.back();
        if (pointEquals(last.x, last.y, x, y, distTol)) {
            // A point within distTol of the previous one is merged into it, which avoids segments
            // too short to have a usable direction. Its flags are kept, so a corner that lands on
            // a curve point still counts as a corner.
            last.flags |= flags;
            return;
        }
    }
    rawPoints_.push_back({x, y, flags});
    ++path.count;
}

void PathCache::closePath()
{
    if (!rawPaths_.empty())
        rawPaths_.back().closed = true;
}

void PathCache::setWinding(int32_t winding)
{
    if (!rawPaths_.empty())
        rawPaths_.back().winding = winding;
}

bool PathCache::lastPoint(float& x, float& y) const
{
    // An empty last path gives false even when earlier paths have points, and x and y are then
    // left untouched.
    if (rawPaths_.empty() || rawPaths_.back().count == 0)
        return false;
    x = rawPoints_.back().x;
    y = rawPoints_.back().y;
    return true;
}

bool PathCache::lastPathStart(float& x, float& y) const
{
    if (rawPaths_.empty() || rawPaths_.back().count == 0)
        return false;
    const RawPoint& first = rawPoints_[size_t(rawPaths_.back().first)];
    x = first.x;
    y = first.y;
    return true;
}

// Flattens a cubic by halving it until each piece is nearly straight, then adding the piece's end
// point. The start point is never added, so the caller must already have placed it.
void PathCache::tessellateBezier(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                                 int level, uint8_t flags, float tessTol, float distTol)
{
    // Bounds the recursion: a call at level 11 adds no point, so one curve adds at most 1024.
    if (level > 10)
        return;
    const float x12 = (x1 + x2) * 0.5f, y12 = (y1 + y2) * 0.5f;
    const float x23 = (x2 + x3) * 0.5f, y23 = (y2 + y3) * 0.5f;
    const float x34 = (x3 + x4) * 0.5f, y34 = (y3 + y4) * 0.5f;
    const float x123 = (x12 + x23) * 0.5f, y123 = (y12 + y23) * 0.5f;

    const float dx = x4 - x1, dy = y4 - y1;
    const float d2 = std::fabs((x2 - x4) * dy - (y2 - y4) * dx);
    const float d3 = std::fabs((x3 - x4) * dy - (y3 - y4) * dx);
    // d2 and d3 are the control points' distances from the chord times its length, so scaling
    // tessTol by the squared length avoids a division. With a chord of 10 and both controls 0.2
    // away, 4 * 4 = 16 is below 0.25 * 100 = 25, and the piece is flat. When the ends coincide, 0
    // < 0 fails and the curve is split instead of collapsing.
    if ((d2 + d3) * (d2 + d3) < tessTol * (dx * dx + dy * dy)) {
        addPoint(x4, y4, flags, distTol);
        return;
    }
    const float x234 = (x23 + x34) * 0.5f, y234 = (y23 + y34) * 0.5f;
    const float x1234 = (x123 + x234) * 0.5f, y1234 = (y123 + y234) * 0.5f;
    // The first half passes no flags, so points inside the curve are not corners; only the true
    // end carries the caller's flags.
    tessellateBezier(x1, y1, x12, y12, x123, y123, x1234, y1234, level + 1, 0, tessTol, distTol);
    tessellateBezier(x1234, y1234, x234, y234, x34, y34, x4, y4, level + 1, flags, tessTol, distTol);
}

void PathCache::prepare(float distTol)
{
    paths_.clear();
    points_.clear();
    points_.reserve(rawPoints_.size());
    // The bounds start inside out, so the first point sets them all; with no points the minimum
    // stays above the maximum.
    bounds_[0] = bounds_[1] = 1e6f;
    bounds_[2] = bounds_[3] = -1e6f;
    for (const RawPath& raw : rawPaths_) {
        VectorPath path;
        path.first = int32_t(points_.size());
        path.closed = raw.closed;
        path.winding = raw.winding;
        for (int32_t i = 0; i < raw.count; ++i) {
            const RawPoint& p = rawPoints_[size_t(raw.first + i)];
            PathPoint point;
            point.x = p.x;
            point.y = p.y;
            point.flags = p.flags;
            points_.push_back(point);
        }
        path.count = raw.count;
        // Taken only after the path's points are appended, since appending could move the array.
        PathPoint* pts = points_.data() + path.first;

        // An end back at the start closes the path, close command or not.
        if (path.count > 1 && pointEquals(pts[path.count - 1].x, pts[path.count - 1].y, pts[0].x, pts[0].y, distTol)) {
            --path.count;
            points_.pop_back();
            path.closed = true;
        }
        if (path.count > 2) {
            // The winding must be settled before the directions below are computed, because
            // reversing the points changes which one follows which. Other winding values leave the
            // order alone.
            const float area = polygonArea(pts, path.count);
            if ((path.winding == WindingCCW && area < 0) || (path.winding == WindingCW && area > 0))
                std::reverse(pts, pts + path.count);
        }
        for (int32_t i = 0; i < path.count; ++i) {
            PathPoint& p0 = pts[i];
            // The last point's segment wraps to the first, even in an open path; expandStroke then
            // skips the joins at an open path's two ends.
            const PathPoint& p1 = pts[(i + 1) % path.count];
            p0.dx = p1.x - p0.x;
            p0.dy = p1.y - p0.y;
            p0.len = normalize(p0.dx, p0.dy);
            bounds_[0] = std::min(bounds_[0], p0.x);
            bounds_[1] = std::min(bounds_[1], p0.y);
            bounds_[2] = std::max(bounds_[2], p0.x);
            bounds_[3] = std::max(bounds_[3], p0.y);
        }
        paths_.push_back(path);
    }
}

void PathCache::calculateJoins(float w, int32_t lineJoin, float miterLimit)
{
    const float iw = w > 0.0f ? 1.0f / w : 0.0f;
    for (VectorPath& path : paths_) {
        path.nbevel = 0;
        if (path.count == 0) {
            path.convex = false;
            continue;
        }
        PathPoint* pts = points_.data() + path.first;
        PathPoint* p0 = &pts[path.count - 1];
        PathPoint* p1 = &pts[0];
        int nleft = 0;
        // A star turns the same way at every point too, but twice round: only a path that
        // turns once is convex.
        float turning = 0.0f;
        for (int32_t j = 0; j < path.count; ++j) {
            const float dlx0 = p0->dy, dly0 = -p0->dx;
            const float dlx1 = p1->dy, dly1 = -p1->dx;
            // Averages the two left normals, then divides by the squared length so that the mitre
            // point lies on both offset edges. For a right angle, (0,-1) and (1,0) average to
            // (0.5,-0.5) with dmr2 0.5, giving (1,-1). The cap of 600 tames near reversals, where
            // dmr2 approaches zero.
            p1->dmx = (dlx0 + dlx1) * 0.5f;
            p1->dmy = (dly0 + dly1) * 0.5f;
            const float dmr2 = p1->dmx * p1->dmx + p1->dmy * p1->dmy;
            if (dmr2 > 0.000001f) {
                const float scale = std::min(1.0f / dmr2, 600.0f);
                p1->dmx *= scale;
                p1->dmy *= scale;
            }
            // Drops the flags of an earlier expansion, which may have used another width or join.
            p1->flags = (p1->flags & PointCorner) ? PointCorner : 0;
            // Positive for a left turn, seen with y down; the inner side of the join is then the
            // left one.
            const float cross = p1->dx * p0->dy - p0->dx * p1->dy;
            turning += std::atan2(cross, p0->dx * p1->dx + p0->dy * p1->dy);
            if (cross > 0.0f) {
                ++nleft;
                p1->flags |= PointLeft;
            }
            // Bevels the inner side when its mitre would reach past the shorter neighbouring
            // segment. With segments of 5 and 20 and w 4 the limit is 1.25, and a right angle
            // gives 0.5 * 1.5625 = 0.78, below 1, so it is bevelled; with w 2 the limit is 2.5 and
            // it is not.
            const float limit = std::max(1.01f, std::min(p0->len, p1->len) * iw);
            if (dmr2 * limit * limit < 1.0f)
                p1->flags |= PointInnerBevel;
            if (p1->flags & PointCorner) {
                // A mitre's length is 1 / sqrt(dmr2), so this tests whether it exceeds the limit:
                // a right angle passes a limit of 10 (50) but is cut at 1.2 (0.72). Points without
                // PointCorner, such as those inside curves, keep their mitre whatever the join
                // style.
                if (dmr2 * miterLimit * miterLimit < 1.0f || lineJoin == LineBevel || lineJoin == LineRound)
                    p1->flags |= PointBevel;
            }
            if (p1->flags & (PointBevel | PointInnerBevel))
                ++path.nbevel;
            p0 = p1++;
        }
        // One round is 2 pi and two are 4 pi, so 3 pi separates them with room for rounding. A
        // point on a straight run has cross 0 and does not count as left, so it makes the path
        // non-convex.
        path.convex = nleft == path.count && turning < 3.0f * std::numbers::pi_v<float>;
    }
}

VectorVertex* PathCache::allocVertices(size_t count)
{
    // Grows in steps of 256 vertices, 300 becoming 512, and never shrinks. Growing may move the
    // buffer, so each expansion asks once for its whole need before storing pointers into it.
    if (count > vertices_.size())
        vertices_.resize((count + 0xff) & ~size_t(0xff));
    return vertices_.data();
}

void PathCache::expandFill(float w, int32_t lineJoin, float miterLimit, float fringeWidth)
{
    const float aa = fringeWidth;
    const bool fringe = w > 0.0f;
    calculateJoins(w, lineJoin, miterLimit);

    size_t need = 0;
    for (const VectorPath& path : paths_) {
        // A right-hand bevel puts two points into the fan instead of one, hence the extra nbevel.
        need += size_t(path.count + path.nbevel + 1);
        if (fringe)
            need += size_t(path.count + path.nbevel * 5 + 1) * 2;
    }
    VectorVertex* verts = allocVertices(need);
    const bool convex = paths_.size() == 1 && paths_[0].convex;

    for (VectorPath& path : paths_) {
        path.fill = path.stroke = path.clip = nullptr;
        path.nfill = path.nstroke = path.nclip = 0;
        if (path.count < 2)
            continue;
        const PathPoint* pts = points_.data() + path.first;
        const float woff = 0.5f * aa;

        Out out{verts};
        path.fill = verts;
        if (fringe) {
            // Inset by half a fringe so that the fringe's middle lies on the outline.
            const PathPoint* p0 = &pts[path.count - 1];
            const PathPoint* p1 = &pts[0];
            for (int32_t j = 0; j < path.count; ++j) {
                if (p1->flags & PointBevel) {
                    // On a left turn the inset side is the inner one, where one mitre point is
                    // enough; on a right turn it is the outer one and needs a point for each
                    // segment.
                    if (p1->flags & PointLeft) {
                        out.put(p1->x + p1->dmx * woff, p1->y + p1->dmy * woff, 0.5f, 1);
                    } else {
                        out.put(p1->x + p0->dy * woff, p1->y - p0->dx * woff, 0.5f, 1);
                        out.put(p1->x + p1->dy * woff, p1->y - p1->dx * woff, 0.5f, 1);
                    }
                } else {
                    out.put(p1->x + p1->dmx * woff, p1->y + p1->dmy * woff, 0.5f, 1);
                }
                p0 = p1++;
            }
        } else {
            for (int32_t j = 0; j < path.count; ++j)
                out.put(pts[j].x, pts[j].y, 0.5f, 1);
        }
        path.nfill = int32_t(out.at - verts);
        verts = out.at;

        if (fringe) {
            // With w and the fringe both 1, the strip runs from 1.5 on the left at u 0 to 0.5 on
            // the right at u 1. At 0.5 on the left, where the fan's edge lies, u is 0.5, which is
            // why the convex case can start there with the same ramp.
            float lw = w + woff, lu = 0.0f;
            const float rw = w - woff, ru = 1.0f;
            // A lone convex path is drawn without the stencil: half a fringe, starting at the fan.
            if (convex) {
                lw = woff;
                lu = 0.5f;
            }
            Out strip{verts};
            path.stroke = verts;
            const PathPoint* p0 = &pts[path.count - 1];
            const PathPoint* p1 = &pts[0];
            for (int32_t j = 0; j < path.count; ++j) {
                if (p1->flags & (PointBevel | PointInnerBevel)) {
                    bevelJoin(strip, *p0, *p1, lw, rw, lu, ru);
                } else {
                    strip.put(p1->x + p1->dmx * lw, p1->y + p1->dmy * lw, lu, 1);
                    strip.put(p1->x - p1->dmx * rw, p1->y - p1->dmy * rw, ru, 1);
                }
                p0 = p1++;
            }
            // Repeats the first pair to close the ring; verts must still point at the strip's
            // start here.
            strip.put(verts[0].x, verts[0].y, lu, 1);
            strip.put(verts[1].x, verts[1].y, ru, 1);
            path.nstroke = int32_t(strip.at - verts);
            verts = strip.at;
        }
    }
}

void PathCache::expandStroke(float w, float fringeWidth, int32_t lineCap, int32_t lineJoin, float miterLimit,
                             float tessTol)
{
    const float aa = fringeWidth;
    float u0 = 0.0f, u1 = 1.0f;
    // The round step count uses the half-width as given; the joins below use the widened one,
    // which puts the middle of the fringe on the stroke's edge.
    const int ncap = curveDivisions(w, kPi, tessTol);
    w += aa * 0.5f;
    // Without anti-aliasing the whole ribbon is opaque.
    if (aa == 0.0f)
        u0 = u1 = 0.5f;
    calculateJoins(w, lineJoin, miterLimit);

    size_t need = 0;
    for (const VectorPath& path : paths_) {
        if (lineJoin == LineRound)
            need += size_t(path.count + path.nbevel * (ncap + 2) + 1) * 2;
        else
            need += size_t(path.count + path.nbevel * 5 + 1) * 2;
        // Covers both caps of an open path: a round cap writes 2 * ncap + 2 vertices, and a butt
        // or square one writes 4.
        if (!path.closed)
            need += lineCap == LineRound ? size_t(ncap * 2 + 2) * 2 : size_t(3 + 3) * 2;
    }
    VectorVertex* verts = allocVertices(need);

    for (VectorPath& path : paths_) {
        path.fill = path.stroke = path.clip = nullptr;
        path.nfill = path.nstroke = path.nclip = 0;
        if (path.count < 2)
            continue;
        const PathPoint* pts = points_.data() + path.first;
        const bool loop = path.closed;
        Out out{verts};
        path.stroke = verts;

        const PathPoint* p0;
        const PathPoint* p1;
        int32_t s, e;
        if (loop) {
            p0 = &pts[path.count - 1];
            p1 = &pts[0];
            s = 0;
            e = path.count;
        } else {
            // An open path has joins only at its inner points, so with two points the loop does
            // not run and the caps alone make the ribbon.
            p0 = &pts[0];
            p1 = &pts[1];
            s = 1;
            e = path.count - 1;
        }
        if (!loop)
            addCap(out, true, lineCap, *p0, *p1, w, aa, ncap, u0, u1);
        for (int32_t j = s; j < e; ++j) {
            if (p1->flags & (PointBevel | PointInnerBevel)) {
                if (lineJoin == LineRound)
                    roundJoin(out, *p0, *p1, w, w, u0, u1, ncap);
                else
                    bevelJoin(out, *p0, *p1, w, w, u0, u1);
            } else {
                out.put(p1->x + p1->dmx * w, p1->y + p1->dmy * w, u0, 1);
                out.put(p1->x - p1->dmx * w, p1->y - p1->dmy * w, u1, 1);
            }
            p0 = p1++;
        }
        if (loop) {
            out.put(verts[0].x, verts[0].y, u0, 1);
            out.put(verts[1].x, verts[1].y, u1, 1);
        } else {
            // After the loop p0 and p1 are the last two points, which give the end cap its
            // direction.
            addCap(out, false, lineCap, *p0, *p1, w, aa, ncap, u0, u1);
        }
        path.nstroke = int32_t(out.at - verts);
        verts = out.at;
    }
}

// Copies the prepared outlines unchanged, with no joins, inset or fringe, so it needs `prepare`
// but not `calculateJoins`. Unlike the other expansions it does not skip paths of fewer than two
// points.
void PathCache::expandClip()
{
    size_t need = 0;
    for (const VectorPath& path : paths_)
        need += size_t(path.count);
    VectorVertex* verts = allocVertices(need);
    for (VectorPath& path : paths_) {
        path.fill = path.stroke = nullptr;
        path.nfill = path.nstroke = 0;
        path.clip = verts;
        const PathPoint* pts = points_.data() + path.first;
        for (int32_t j = 0; j < path.count; ++j)
            *verts++ = {pts[j].x, pts[j].y, 0.5f, 1};
        path.nclip = path.count;
    }
}

} // namespace tolvan
