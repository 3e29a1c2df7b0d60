#include "runtime/graphics/displaylist/render/RasterScratch.h"

#include <cstring>
#include <new>

namespace tolvan {

uint8_t* RasterScratch::take(size_t bytes)
{
    if (bytes > size_) {
        bytes_.reset();
        size_ = 0;
        // Not value-initialised: the pages are written once, below.
        bytes_.reset(new (std::nothrow) uint8_t[bytes]);
        if (!bytes_)
            return nullptr;
        size_ = bytes;
    }
    // A small picture now and then keeps no large memory: only one that needs much of it.
    if (bytes > size_ / 2)
        idleFrames_ = 0;
    std::memset(bytes_.get(), 0, bytes);
    return bytes_.get();
}

void RasterScratch::frameBegan()
{
    if (bytes_ && ++idleFrames_ > kIdleFrames) {
        bytes_.reset();
        size_ = 0;
    }
}

} // namespace tolvan
