#pragma once
// An axis-aligned rectangle in node space.

#include <algorithm>

namespace tolvan {

struct DisplayRect {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
};

// What `a` and `b` share; empty (no width or no height) when they do not overlap.
inline DisplayRect intersection(const DisplayRect& a, const DisplayRect& b)
{
    const float x0 = std::max(a.x, b.x), x1 = std::min(a.x + a.width, b.x + b.width);
    const float y0 = std::max(a.y, b.y), y1 = std::min(a.y + a.height, b.y + b.height);
    if (!(x1 > x0 && y1 > y0))
        return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

} // namespace tolvan
