#pragma once
// The image registry by image id: images register themselves when made and unregister when
// destroyed, so that command streams can find them by id. The images are not owned.

#include "runtime/core/RuntimeSystem.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>

namespace tolvan {

class Image;

class ImageSystem : public RuntimeSystem {
public:
    explicit ImageSystem(NativeContext* context);

    bool init() override { return true; }
    void update(float) override {}
    void resume() override {}
    void pause() override {}

    // Keeps the first image registered under an id.
    void registerImage(Image* image, uint32_t id);
    // False when the id is absent.
    bool unregisterImage(uint32_t id);
    Image* findImage(uint32_t id) const;
    size_t size() const { return images_.size(); }

private:
    std::unordered_map<uint32_t, Image*> images_;
};

} // namespace tolvan
