#pragma once
// What the pictures of one page's texts and vector drawings hold, in texels: a node's texture
// counts its picture here from its upload until it drops the picture or goes. The rasterizer
// reads it to keep its pictures' room to move within a budget. Shared by the rasterizer and
// the textures, so a texture that outlives the rasterizer still gives its count back. Main
// (GL) thread only.

#include <cstdint>

namespace tolvan {

class PictureLedger {
public:
    uint64_t heldTexels() const { return held_; }
    // A picture of `from` texels became one of `to` (0 for none).
    void change(uint64_t from, uint64_t to) { held_ = held_ - from + to; }

private:
    uint64_t held_ = 0;
};

} // namespace tolvan
