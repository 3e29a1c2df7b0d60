#pragma once
// 2D affine transforms of the vector renderer: [a b c d e f] maps (x, y) to
// (a·x + c·y + e, b·x + d·y + f). "t then s" applies t first.

#include <array>

namespace tolvan {

using VectorTransform = std::array<float, 6>;

namespace transform2d {

constexpr VectorTransform identity() { return {1, 0, 0, 1, 0, 0}; }
VectorTransform translation(float tx, float ty);
VectorTransform scaling(float sx, float sy);
VectorTransform rotation(float angle);
// t becomes "t then s".
void multiply(VectorTransform& t, const VectorTransform& s);
// t becomes "s then t": how canvas operations stack onto the current matrix.
void premultiply(VectorTransform& t, const VectorTransform& s);
// False and the identity when t cannot be inverted.
bool inverse(VectorTransform& out, const VectorTransform& t);
void apply(const VectorTransform& t, float x, float y, float& outX, float& outY);
// The mean length of the two axes: how wide a pen of width 1 draws under t.
float averageScale(const VectorTransform& t);

} // namespace transform2d
} // namespace tolvan
