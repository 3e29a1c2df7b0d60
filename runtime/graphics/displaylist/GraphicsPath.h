#pragma once
// One path of a graphics node: its commands as a flat float list (code, then arguments) and
// how it is painted. The renderer replays the list as it stands.

#include <cstdint>
#include <vector>

#include "runtime/graphics/displaylist/PathGradientStop.h"

namespace tolvan {

struct GraphicsPath {
    enum Type { Fill = 1, GradientFill = 2, Stroke = 3 };
    enum Command { MoveTo = 1, LineTo = 2, CurveTo = 3, CubicCurveTo = 4 };

    explicit GraphicsPath(Type pathType)
        : type(pathType)
    {
    }

    void moveTo(float x, float y);
    void lineTo(float x, float y);
    void curveTo(float cx, float cy, float ax, float ay);
    void cubicCurveTo(float c1x, float c1y, float c2x, float c2y, float ax, float ay);
    // An arc as at most five cubic segments (a full turn from an angle between quadrants
    // needs five); a move is added unless the arc starts at the current point.
    void arcToBezier(float cx, float cy, float rx, float ry, float start, float end, bool anticlockwise);
    void roundRect(float x, float y, float width, float height, float ellipseWidth, float ellipseHeight);
    void rect(float x, float y, float width, float height);

    Type type;
    std::vector<float> commands;
    // The current point, when the path has one.
    bool hasPen = false;
    float penX = 0;
    float penY = 0;
    uint32_t rgba = 0; // fill and stroke
    int32_t thickness = 0; // stroke
    int32_t gradientType = 0; // 0 linear, 1 radial
    float gradientMatrix[6] = {}; // a, b, c, d scaled by 819.2, tx, ty, as sent
    std::vector<PathGradientStop> stops;
};

} // namespace tolvan
