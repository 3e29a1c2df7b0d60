#include "runtime/graphics/displaylist/render/RasterScratch.h"

#include <cstring>
#include <new>

namespace tolvan {

uint8_t* RasterScratch::take(size_t bytes)
{
    if (bytes > size_) {
        release();
        // Not value-initialised: the pages are written once, below.
        bytes_.reset(new (std::nothrow) uint8_t[bytes]);
        if (!bytes_)
            return nullptr;
        size_ = bytes;
    }
    // A small picture now and then keeps no large memory: only one that needs much of it.
    if (bytes > size_ / 2)
        neededThisFrame_ = true;
    std::memset(bytes_.get(), 0, bytes);
    return bytes_.get();
}

void RasterScratch::frameEnded()
{
    if (neededThisFrame_) {
        neededThisFrame_ = false;
        const bool again = framesSinceNeeded_ <= kIdleFrames;
        framesSinceNeeded_ = 0;
        if (!again)
            release();
        return;
    }
    if (framesSinceNeeded_ <= kIdleFrames && ++framesSinceNeeded_ > kIdleFrames)
        release();
}

void RasterScratch::release()
{
    bytes_.reset();
    size_ = 0;
}

} // namespace tolvan
