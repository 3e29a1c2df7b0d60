#pragma once
// The drawing state of one render target the walk renders into: the screen, a cached node's
// buffer, a filter pass or a mask pass.

#include <array>
#include <cstdint>

namespace tolvan {

struct RenderState {
    float width = 3;
    float height = 3;
    // A point (x, y) maps to (a x + c y + tx, b x + d y + ty).
    std::array<float, 6> matrix{1, 0, 0, 1, 0, 0};
    float alpha = 1;
    bool inScissor = false;
    // The target-pixel scissor (x, negative bottom, width, height) while inScissor.
    std::array<float, 4> scissor{0, 0, 0, 0};
    int32_t maskLevel = 0;
    uint32_t renderBufferId = 0;
    bool stencil = false;
    // The filter every quad drawn into this target goes through, 0 for none: a single
    // colour-transform or padding-free custom filter applied without a pass of its own.
    int32_t filterId = 0;
};

} // namespace tolvan
