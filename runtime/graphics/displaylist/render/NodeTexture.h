#pragma once
// The texture a text or graphics node was rasterised into, kept on the node between frames.
// It is deleted with the node (or when the node drops its drawing), on the GL thread.

#include "runtime/graphics/displaylist/RenderCache.h"

#include <cstdint>

namespace tolvan {

class DisplayList;

class NodeTexture : public RenderCache {
public:
    NodeTexture() = default;
    NodeTexture(const NodeTexture&) = delete;
    NodeTexture& operator=(const NodeTexture&) = delete;
    ~NodeTexture() override;

    // Replaces the pixels (RGBA, premultiplied, rows top-down), making the texture on first use.
    void upload(int32_t width, int32_t height, const uint8_t* rgba);

    // The texture a drawText or drawGraphics command draws for `nodeId` (a sprite draws its own
    // graphics node), 0 when there is none to draw; an id that names no node is logged.
    static uint32_t drawable(const DisplayList& list, int32_t nodeId, bool text);

    uint32_t name = 0;
    int32_t width = 0;
    int32_t height = 0;
    // Cleared when the last rasterisation drew nothing: the old pixels must not show.
    bool valid = false;
};

} // namespace tolvan
