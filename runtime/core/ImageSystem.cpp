/*
 * Maps ids to images; emplace leaves an existing entry alone, so an id can pass to another image
 * only after it was unregistered.
 */
#include "runtime/core/ImageSystem.h"

namespace tolvan {

ImageSystem::ImageSystem(NativeContext* context) : RuntimeSystem(context) { images_.max_load_factor(1.0f); }

void ImageSystem::registerImage(Image* image, uint32_t id) { images_.emplace(id, image); }

bool ImageSystem::unregisterImage(uint32_t id) { return images_.erase(id) != 0; }

Image* ImageSystem::findImage(uint32_t id) const
{
    auto found = images_.find(id);
    return found == images_.end() ? nullptr : found->second;
}

} // namespace tolvan
