#pragma once
// The runtime's logo for the splash, drawn in code: a rounded badge with a wordmark of bars.

#include <cstdint>
#include <vector>

namespace tolvan {

struct LogoImage {
    static constexpr int32_t kWidth = 539;
    static constexpr int32_t kHeight = 259;

    // Premultiplied RGBA, rows top-down.
    static std::vector<uint8_t> pixels();
};

} // namespace tolvan
