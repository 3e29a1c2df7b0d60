#pragma once
// The display list's 2D affine matrix: (px, py) maps to (a px + c py + tx, b px + d py + ty);
// "m then n" applies m first.

#include "runtime/graphics/displaylist/DisplayRect.h"

namespace tolvan {

struct DisplayMatrix {
    float a = 1;
    float b = 0;
    float c = 0;
    float d = 1;
    float tx = 0;
    float ty = 0;

    static DisplayMatrix translation(float x, float y) { return {1, 0, 0, 1, x, y}; }
    bool isIdentity() const { return a == 1 && b == 0 && c == 0 && d == 1 && tx == 0 && ty == 0; }
    // This matrix becomes "this then next".
    void append(const DisplayMatrix& next);
    // The affine inverse; a zero matrix when an axis-aligned matrix has a zero scale and the
    // identity when a general matrix is singular, never a division by zero.
    DisplayMatrix inverted() const;
    void apply(float x, float y, float& outX, float& outY) const;
    // The integer bounds of the four mapped corners.
    DisplayRect transformRect(const DisplayRect& rect) const;
};

} // namespace tolvan
