#pragma once
// One stop of a graphics path's gradient fill, as the command buffer sends it. Its own name:
// the vector renderer has a gradient stop of another layout, and both live in one program.

#include <cstdint>

namespace tolvan {

struct PathGradientStop {
    float ratio = 0; // 0-1
    uint32_t rgba = 0;
};

} // namespace tolvan
