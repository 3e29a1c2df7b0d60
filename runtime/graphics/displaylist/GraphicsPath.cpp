#include "runtime/graphics/displaylist/GraphicsPath.h"

#include <algorithm>
#include <cmath>

namespace tolvan {

namespace {
constexpr double kHalfPi = 3.14159265358979323846 / 2;
}

void GraphicsPath::moveTo(float x, float y)
{
    commands.insert(commands.end(), {float(MoveTo), x, y});
    hasPen = true;
    penX = x;
    penY = y;
}

void GraphicsPath::lineTo(float x, float y)
{
    commands.insert(commands.end(), {float(LineTo), x, y});
    hasPen = true;
    penX = x;
    penY = y;
}

void GraphicsPath::curveTo(float cx, float cy, float ax, float ay)
{
    commands.insert(commands.end(), {float(CurveTo), cx, cy, ax, ay});
    hasPen = true;
    penX = ax;
    penY = ay;
}

void GraphicsPath::cubicCurveTo(float c1x, float c1y, float c2x, float c2y, float ax, float ay)
{
    commands.insert(commands.end(), {float(CubicCurveTo), c1x, c1y, c2x, c2y, ax, ay});
    hasPen = true;
    penX = ax;
    penY = ay;
}

void GraphicsPath::arcToBezier(float cx, float cy, float rx, float ry, float start, float end, bool anticlockwise)
{
    // The first segment ends at the next quarter boundary in the arc's direction (skipping
    // one closer than 0.001), so that no segment spans more than a quarter turn, whatever
    // the sign of the start angle.
    double l;
    if (anticlockwise) {
        l = (std::ceil(start / kHalfPi) - 1) * kHalfPi;
        if (start - l < 0.001)
            l -= kHalfPi;
    } else {
        l = (std::floor(start / kHalfPi) + 1) * kHalfPi;
        if (l - start < 0.001)
            l += kHalfPi;
    }
    // A boundary closer than 0.001 to the end (a float end against a double boundary) is the
    // end: no sliver segment.
    auto clampToEnd = [&](double at) {
        return anticlockwise ? (at < end + 0.001 ? double(end) : at) : (at > end - 0.001 ? double(end) : at);
    };
    l = clampToEnd(l);
    float px = cx + rx * std::cos(start);
    float py = cy + ry * std::sin(start);
    if (!hasPen || px != penX || py != penY)
        moveTo(px, py);
    double g = start;
    for (int segment = 0; segment < 5; ++segment) {
        const double k = std::tan((l - g) / 4) * 4 / 3;
        const float ax = cx + rx * float(std::cos(l));
        const float ay = cy + ry * float(std::sin(l));
        cubicCurveTo(float(px - rx * std::sin(g) * k), float(py + ry * std::cos(g) * k),
                     float(ax + rx * std::sin(l) * k), float(ay - ry * std::cos(l) * k), ax, ay);
        if (l == double(end) || segment == 4)
            break;
        px = ax;
        py = ay;
        g = l;
        l = clampToEnd(anticlockwise ? l - kHalfPi : l + kHalfPi);
    }
}

void GraphicsPath::rect(float x, float y, float w, float h)
{
    moveTo(x, y);
    lineTo(x + w, y);
    lineTo(x + w, y + h);
    lineTo(x, y + h);
    lineTo(x, y);
}

void GraphicsPath::roundRect(float x, float y, float w, float h, float ew, float eh)
{
    float rx = ew / 2;
    float ry = eh == -1 ? rx : eh / 2;
    if (rx < 0 || ry < 0) {
        rect(x, y, w, h);
        return;
    }
    const bool fullX = rx >= w / 2;
    const bool fullY = ry >= h / 2;
    rx = std::min(rx, w / 2);
    ry = std::min(ry, h / 2);
    if (fullX && fullY) {
        arcToBezier(x + rx, y + ry, rx, ry, 0, float(4 * kHalfPi), false);
        return;
    }
    const float r = x + w;
    const float b = y + h;
    moveTo(r, b - ry);
    curveTo(r, b, r - rx, b);
    lineTo(x + rx, b);
    curveTo(x, b, x, b - ry);
    lineTo(x, y + ry);
    curveTo(x, y, x + rx, y);
    lineTo(r - rx, y);
    curveTo(r, y, r, y + ry);
    lineTo(r, b - ry);
}

} // namespace tolvan
