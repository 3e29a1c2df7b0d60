/*
 * Builds, combines, inverts and applies the six-float affine matrices. The functions share no
 * state and write only through their reference parameters, so what matters to a caller is the
 * order of the operands and whether an output may be the same object as an input.
 */
#include "runtime/graphics/vector/VectorTransform.h"

#include <cmath>

namespace tolvan::transform2d {

VectorTransform translation(float tx, float ty) { return {1, 0, 0, 1, tx, ty}; }
VectorTransform scaling(float sx, float sy) { return {sx, 0, 0, sy, 0, 0}; }

// The angle is in radians and turns the x axis towards the y axis: a quarter turn takes (1, 0) to
// (0, 1).
VectorTransform rotation(float angle)
{
    const float cs = std::cos(angle), sn = std::sin(angle);
    return {cs, sn, -sn, cs, 0, 0};
}

void multiply(VectorTransform& t, const VectorTransform& s)
{
    // The new a, c and e wait in locals because the b, d and f lines below still read the old
    // ones. s must be a different object from t, since t[1] is overwritten before s[1] is last
    // read.
    const float t0 = t[0] * s[0] + t[1] * s[2];
    const float t2 = t[2] * s[0] + t[3] * s[2];
    const float t4 = t[4] * s[0] + t[5] * s[2] + s[4];
    t[1] = t[0] * s[1] + t[1] * s[3];
    t[3] = t[2] * s[1] + t[3] * s[3];
    t[5] = t[4] * s[1] + t[5] * s[3] + s[5];
    t[0] = t0;
    t[2] = t2;
    t[4] = t4;
}

void premultiply(VectorTransform& t, const VectorTransform& s)
{
    // Working on a copy of s swaps the order without touching s. With t = translation(10, 0) and s
    // = scaling(2, 2), x = 1 goes to 2 and then 12; multiply would give 22.
    VectorTransform result = s;
    multiply(result, t);
    t = result;
}

bool inverse(VectorTransform& out, const VectorTransform& t)
{
    // Double precision: canvas coordinates reach the thousands and the products lose digits.
    const double det = double(t[0]) * t[3] - double(t[2]) * t[1];
    // The determinant is an area factor, so small uniform scales count as singular too: 0.0005 on
    // both axes gives 2.5e-7 and is refused.
    if (det > -1e-6 && det < 1e-6) {
        out = identity();
        return false;
    }
    const double invdet = 1.0 / det;
    // out must not be the same object as t, as later lines still read elements of t whose
    // counterparts in out are already written.
    out[0] = float(t[3] * invdet);
    out[2] = float(-t[2] * invdet);
    out[4] = float((double(t[2]) * t[5] - double(t[3]) * t[4]) * invdet);
    out[1] = float(-t[1] * invdet);
    out[3] = float(t[0] * invdet);
    out[5] = float((double(t[1]) * t[4] - double(t[0]) * t[5]) * invdet);
    return true;
}

void apply(const VectorTransform& t, float x, float y, float& outX, float& outY)
{
    outX = x * t[0] + y * t[2] + t[4];
    outY = x * t[1] + y * t[3] + t[5];
}

float averageScale(const VectorTransform& t)
{
    // Squaring drops the sign, so a mirrored matrix still gives a positive width; scaling(2, 4)
    // gives 3 and a pure rotation gives 1.
    const float sx = std::sqrt(t[0] * t[0] + t[2] * t[2]);
    const float sy = std::sqrt(t[1] * t[1] + t[3] * t[3]);
    return (sx + sy) * 0.5f;
}

} // namespace tolvan::transform2d
