#pragma once
// The pixels of one rasterized text: RGBA, premultiplied, rows top-down.

#include <cstdint>
#include <vector>

namespace tolvan {

struct TextBitmap {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgba;

    bool empty() const { return width < 1 || height < 1; }
};

} // namespace tolvan
