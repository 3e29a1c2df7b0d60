#pragma once
// The value types the vector renderer hands to its back end: colours, paints, scissors,
// composite operations and gradient stops. Colours are straight (not premultiplied) 0-1 RGBA.

#include "runtime/graphics/vector/VectorTransform.h"

#include <cstdint>

namespace tolvan {

struct VectorColor {
    float r = 0, g = 0, b = 0, a = 0;
    bool operator==(const VectorColor&) const = default;
};

// Blend factor bits, one per GL factor of the same name.
enum VectorBlendFactor : int32_t {
    BlendZero = 1 << 0,
    BlendOne = 1 << 1,
    BlendSrcColor = 1 << 2,
    BlendOneMinusSrcColor = 1 << 3,
    BlendDstColor = 1 << 4,
    BlendOneMinusDstColor = 1 << 5,
    BlendSrcAlpha = 1 << 6,
    BlendOneMinusSrcAlpha = 1 << 7,
    BlendDstAlpha = 1 << 8,
    BlendOneMinusDstAlpha = 1 << 9,
    BlendSrcAlphaSaturate = 1 << 10,
};

struct CompositeOperation {
    int32_t srcRGB = BlendOne, dstRGB = BlendOneMinusSrcAlpha, srcAlpha = BlendOne, dstAlpha = BlendOneMinusSrcAlpha;
    bool operator==(const CompositeOperation&) const = default;
};

enum class PaintKind : int32_t { Linear = 0, Radial = 1 };

// A colour paint is the identity transform, radius 0, feather 1 and both colours the colour.
// A linear gradient samples its texture along the unit x axis of its transform. A radial
// gradient is placed by its transform at the centre of the start circle; extent holds the
// end circle's centre relative to it, radius the start radius and feather the end radius.
struct VectorPaint {
    VectorTransform xform = transform2d::identity();
    float extent[2] = {0, 0};
    float radius = 0;
    float feather = 1;
    VectorColor inner;
    VectorColor outer;
    int32_t image = 0; // texture id of the back end, 0 for none
    PaintKind kind = PaintKind::Linear;

    static VectorPaint color(const VectorColor& color)
    {
        VectorPaint paint;
        paint.inner = paint.outer = color;
        return paint;
    }
    bool operator==(const VectorPaint&) const = default;
};

// A rectangle of half-size `extent` placed by `xform`; a negative extent means no scissor.
struct VectorScissor {
    VectorTransform xform{};
    float extent[2] = {-1, -1};
    bool operator==(const VectorScissor&) const = default;
};

struct GradientStop {
    float offset = 0;
    VectorColor color;
};

} // namespace tolvan
