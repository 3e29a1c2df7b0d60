#include "runtime/graphics/overlay/LogoImage.h"

#include <algorithm>
#include <cmath>

namespace tolvan {
namespace {

// Coverage of a rounded rectangle at a pixel centre, with one pixel of soft edge.
float roundedRect(float px, float py, float left, float top, float right, float bottom, float radius)
{
    const float cx = std::clamp(px, left + radius, right - radius);
    const float cy = std::clamp(py, top + radius, bottom - radius);
    const float distance = std::hypot(px - cx, py - cy) - radius;
    return std::clamp(0.5f - distance, 0.0f, 1.0f);
}

} // namespace

std::vector<uint8_t> LogoImage::pixels()
{
    std::vector<uint8_t> rgba(size_t(kWidth) * kHeight * 4);
    // Five bars of rising height across the badge, in white.
    constexpr int kBars = 5;
    for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
            const float px = float(x) + 0.5f, py = float(y) + 0.5f;
            const float badge = roundedRect(px, py, 4, 4, kWidth - 4, kHeight - 4, 48);
            float bar = 0;
            for (int i = 0; i < kBars; ++i) {
                const float left = 110.0f + float(i) * 68.0f;
                const float top = 180.0f - float(i + 1) * 24.0f;
                bar = std::max(bar, roundedRect(px, py, left, top, left + 44, 200, 10));
            }
            // A teal-to-blue gradient under the white bars.
            const float t = px / float(kWidth);
            const float base[3] = {20 + 20 * t, 150 - 60 * t, 160 + 70 * t};
            uint8_t* out = &rgba[(size_t(y) * kWidth + size_t(x)) * 4];
            for (int c = 0; c < 3; ++c)
                out[c] = uint8_t(std::lround((base[c] * (1 - bar) + 255 * bar) * badge));
            out[3] = uint8_t(std::lround(255 * badge));
        }
    }
    return rgba;
}

} // namespace tolvan
