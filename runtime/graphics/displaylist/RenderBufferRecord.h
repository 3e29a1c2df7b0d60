#pragma once
// An offscreen render target named by id, usable as a bitmap data's source. The renderer
// sizes it and keeps its GL objects in `target`; releasing the record frees them.

#include <cstdint>
#include <memory>

#include "runtime/graphics/displaylist/DisplayObjectOwner.h"
#include "runtime/graphics/displaylist/RenderCache.h"

namespace tolvan {

struct RenderBufferRecord {
    RenderBufferRecord() = default;
    RenderBufferRecord(const RenderBufferRecord&) = delete;
    RenderBufferRecord& operator=(const RenderBufferRecord&) = delete;
    ~RenderBufferRecord()
    {
        if (owner)
            owner->displayObjectReleased();
    }

    uint32_t id = 0;
    DisplayObjectOwner* owner = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    std::unique_ptr<RenderCache> target;
};

} // namespace tolvan
