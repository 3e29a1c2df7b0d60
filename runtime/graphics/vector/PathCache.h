#pragma once
// The flattened form of a path and its expansion into triangles. Commands are flattened into
// raw sub-paths of points as they come (a growing path is never tessellated twice); every
// fill, stroke or clip then prepares working copies of them (closing, winding, directions),
// computes the joins and expands them into one fan and one ribbon per sub-path. The working
// copies keep the raw points intact, so a path that grows after a fill flattens correctly.
// Vertices live in one scratch array reused from call to call.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tolvan {

struct VectorVertex {
    float x = 0, y = 0, u = 0, v = 0;
};

enum VectorPointFlags : uint8_t { PointCorner = 1, PointLeft = 2, PointBevel = 4, PointInnerBevel = 8 };
enum VectorWinding : int32_t { WindingCCW = 1, WindingCW = 2 };
// Line caps and joins share one numbering.
enum VectorLineStyle : int32_t { LineButt = 0, LineRound = 1, LineSquare = 2, LineBevel = 3, LineMiter = 4 };

struct PathPoint {
    float x = 0, y = 0;
    float dx = 0, dy = 0; // unit direction to the next point
    float len = 0;        // distance to the next point
    float dmx = 0, dmy = 0; // extrusion at this point
    uint8_t flags = 0;
};

struct VectorPath {
    int32_t first = 0;
    int32_t count = 0;
    bool closed = false;
    int32_t nbevel = 0;
    const VectorVertex* fill = nullptr;
    int32_t nfill = 0;
    const VectorVertex* stroke = nullptr;
    int32_t nstroke = 0;
    const VectorVertex* clip = nullptr;
    int32_t nclip = 0;
    int32_t winding = WindingCCW;
    bool convex = false;
};

class PathCache {
public:
    // Forgets every sub-path.
    void clear();

    // Flattening: raw sub-paths.
    void addPath();
    // A point within distTol of the last one of its sub-path only adds its flags to that one.
    void addPoint(float x, float y, uint8_t flags, float distTol);
    void closePath();
    void setWinding(int32_t winding);
    bool hasPath() const { return !rawPaths_.empty(); }
    bool lastPathClosed() const { return !rawPaths_.empty() && rawPaths_.back().closed; }
    // The last point of the last sub-path; false when it has none.
    bool lastPoint(float& x, float& y) const;
    // The first point of the last sub-path; false when it has none.
    bool lastPathStart(float& x, float& y) const;
    void tessellateBezier(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, int level,
                          uint8_t flags, float tessTol, float distTol);

    // Working copies of the raw sub-paths: auto-closed, turned to their winding, with
    // directions, lengths and bounds.
    void prepare(float distTol);
    void calculateJoins(float w, int32_t lineJoin, float miterLimit);
    // `w` is the fringe width (0 without anti-aliasing).
    void expandFill(float w, int32_t lineJoin, float miterLimit, float fringeWidth);
    // `w` is half the stroke width; `fringeWidth` 0 without anti-aliasing.
    void expandStroke(float w, float fringeWidth, int32_t lineCap, int32_t lineJoin, float miterLimit, float tessTol);
    // Each sub-path's points as a fan, for clip masks.
    void expandClip();

    const std::vector<VectorPath>& paths() const { return paths_; }
    const std::vector<PathPoint>& points() const { return points_; }
    const float* bounds() const { return bounds_; }

    // The number of divisions of a round cap of radius r at tolerance tol.
    static int curveDivisions(float r, float arc, float tol);

private:
    struct RawPath {
        int32_t first = 0;
        int32_t count = 0;
        bool closed = false;
        int32_t winding = WindingCCW;
    };
    struct RawPoint {
        float x = 0, y = 0;
        uint8_t flags = 0;
    };

    VectorVertex* allocVertices(size_t count);

    std::vector<RawPath> rawPaths_;
    std::vector<RawPoint> rawPoints_;
    std::vector<VectorPath> paths_;
    std::vector<PathPoint> points_;
    std::vector<VectorVertex> vertices_;
    float bounds_[4] = {0, 0, 0, 0};
};

} // namespace tolvan
