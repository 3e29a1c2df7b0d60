#pragma once
// Images by id, for the command streams that name images by number (the GL batch, the display
// list). The registry does not own the images: each registers itself when made and leaves
// when destroyed. Main thread only.

#include <cstddef>
#include <cstdint>
#include <unordered_map>

namespace tolvan {

class Image;

class ImageRegistry {
public:
    ImageRegistry() { images_.max_load_factor(1.0f); }
    ImageRegistry(const ImageRegistry&) = delete;
    ImageRegistry& operator=(const ImageRegistry&) = delete;

    // Keeps the first image of an id.
    void registerImage(Image* image);
    // An image that is not there is logged.
    void unregisterImage(Image* image);
    Image* findImage(uint32_t id) const;
    size_t size() const { return images_.size(); }
    void clear() { images_.clear(); }

private:
    std::unordered_map<uint32_t, Image*> images_;
};

} // namespace tolvan
