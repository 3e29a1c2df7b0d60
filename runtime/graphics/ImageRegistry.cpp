/*
 * Maps image ids to borrowed Image pointers; an image must keep the same id from registering to
 * unregistering, as both look it up by that id.
 */
#include "runtime/graphics/ImageRegistry.h"

#include "runtime/core/RuntimeLog.h"
#include "runtime/graphics/Image.h"

namespace tolvan {

void ImageRegistry::registerImage(Image* image)
{
    if (image)
        images_.emplace(uint32_t(image->imageId), image);
}

void ImageRegistry::unregisterImage(Image* image)
{
    if (!image)
        return;
    auto found = images_.find(uint32_t(image->imageId));
    // Another image may hold this id, since emplace keeps the first, and must not be erased here.
    if (found == images_.end() || found->second != image) {
        runtimeLog(LogLevel::Error, "Deleting image FAILED! Image object img is not in the cache. img:%p",
                   static_cast<void*>(image));
        return;
    }
    images_.erase(found);
}

Image* ImageRegistry::findImage(uint32_t id) const
{
    auto found = images_.find(id);
    return found == images_.end() ? nullptr : found->second;
}

} // namespace tolvan
