#include "runtime/graphics/displaylist/DisplayMatrix.h"

#include <algorithm>
#include <cmath>

namespace tolvan {

void DisplayMatrix::append(const DisplayMatrix& n)
{
    if (b == 0 && c == 0 && n.b == 0 && n.c == 0) {
        a *= n.a;
        d *= n.d;
        tx = n.a * tx + n.tx;
        ty = n.d * ty + n.ty;
        return;
    }
    const DisplayMatrix m = *this;
    a = m.a * n.a + m.b * n.c;
    b = m.a * n.b + m.b * n.d;
    c = m.c * n.a + m.d * n.c;
    d = m.c * n.b + m.d * n.d;
    tx = m.tx * n.a + m.ty * n.c + n.tx;
    ty = m.tx * n.b + m.ty * n.d + n.ty;
}

DisplayMatrix DisplayMatrix::inverted() const
{
    if (b == 0 && c == 0) {
        if (a == 0 || d == 0)
            return {0, 0, 0, 0, 0, 0};
        return {1 / a, 0, 0, 1 / d, -tx / a, -ty / d};
    }
    const float det = a * d - b * c;
    if (det == 0)
        return {};
    DisplayMatrix r;
    r.a = d / det;
    r.b = -b / det;
    r.c = -c / det;
    r.d = a / det;
    r.tx = -(r.a * tx + r.c * ty);
    r.ty = -(r.b * tx + r.d * ty);
    return r;
}

void DisplayMatrix::apply(float x, float y, float& outX, float& outY) const
{
    outX = a * x + c * y + tx;
    outY = b * x + d * y + ty;
}

DisplayRect DisplayMatrix::transformRect(const DisplayRect& r) const
{
    const float xs[4] = {r.x, r.x + r.width, r.x, r.x + r.width};
    const float ys[4] = {r.y, r.y, r.y + r.height, r.y + r.height};
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (int i = 0; i < 4; ++i) {
        float px, py;
        apply(xs[i], ys[i], px, py);
        if (i == 0) {
            minX = maxX = px;
            minY = maxY = py;
        }
        minX = std::min(minX, px);
        maxX = std::max(maxX, px);
        minY = std::min(minY, py);
        maxY = std::max(maxY, py);
    }
    DisplayRect out;
    out.x = std::floor(minX);
    out.y = std::floor(minY);
    out.width = std::ceil(maxX - out.x);
    out.height = std::ceil(maxY - out.y);
    return out;
}

} // namespace tolvan
