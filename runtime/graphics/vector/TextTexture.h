#pragma once
// The GL texture of one rasterized text. Shared between the text texture cache and the draws
// recorded with it, so that a text evicted from the cache before the flush still draws.
// Main (GL) thread; the texture's GL context must be current when the last holder lets go.

#include "runtime/graphics/text/TextRasterizer.h"

#include <cstdint>

namespace tolvan {

class TextTexture {
public:
    // A whole text's bitmap of width x height.
    TextTexture(uint32_t name, int32_t width, int32_t height)
        : name_(name), width_(width), height_(height), fullWidth_(width), fullHeight_(height)
    {
        window_.width = width;
        window_.height = height;
    }
    // The window of a whole bitmap of fullWidth x fullHeight that the texture holds.
    TextTexture(uint32_t name, int32_t width, int32_t height, double fullWidth, double fullHeight,
                const TextWindow& window)
        : name_(name), width_(width), height_(height), fullWidth_(fullWidth), fullHeight_(fullHeight), window_(window)
    {
    }
    ~TextTexture();
    TextTexture(const TextTexture&) = delete;
    TextTexture& operator=(const TextTexture&) = delete;

    uint32_t name() const { return name_; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    // The whole text's bitmap, which alignment places, and the part of it this texture holds.
    double fullWidth() const { return fullWidth_; }
    double fullHeight() const { return fullHeight_; }
    const TextWindow& window() const { return window_; }

private:
    uint32_t name_ = 0;
    int32_t width_ = 0, height_ = 0;
    double fullWidth_ = 0, fullHeight_ = 0;
    TextWindow window_;
};

} // namespace tolvan
