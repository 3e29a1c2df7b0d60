#pragma once
// The GL texture of one rasterized text. Shared between the text texture cache and the draws
// recorded with it, so that a text evicted from the cache before the flush still draws.
// Main (GL) thread; the texture's GL context must be current when the last holder lets go.

#include <cstdint>

namespace tolvan {

class TextTexture {
public:
    TextTexture(uint32_t name, int32_t width, int32_t height) : name_(name), width_(width), height_(height) {}
    ~TextTexture();
    TextTexture(const TextTexture&) = delete;
    TextTexture& operator=(const TextTexture&) = delete;

    uint32_t name() const { return name_; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }

private:
    uint32_t name_ = 0;
    int32_t width_ = 0, height_ = 0;
};

} // namespace tolvan
