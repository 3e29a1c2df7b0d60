#pragma once
// A WebGL texture object. It is also the texture residency cache's record of the texture:
// how its last image upload was made and where the image came from, so that the cache can
// swap it for a 1 x 1 placeholder under memory pressure and rebuild it later.

#include "runtime/graphics/webgl/WebGLObject.h"

#include <cstdint>
#include <string>

namespace tolvan {

class WebGLTexture : public WebGLObject {
public:
    WebGLTexture() = default;
    // Around a texture name that exists already (2D canvas textures): not in the cache.
    explicit WebGLTexture(uint32_t existingName) { name = existingName; }
    ~WebGLTexture() override;
    void ensureJsObject(JSContextRef context) override;

    uint32_t target = 0;
    int32_t level = 0;
    int32_t internalFormat = 0;
    uint32_t type = 0;
    int32_t width = -1;
    int32_t height = -1;
    bool premultiply = false;
    bool flipY = false;
    int32_t stamp = 0;
    bool queued = false;
    bool evicted = false;
    bool placeholder = false;
    std::string sourcePath;
    bool hasSource = false;

    // Whether WebGL 1 lets a draw sample it, as worked out at the storage generation
    // `checkedGeneration` (see WebGLRenderingContext::storageGeneration).
    uint64_t checkedGeneration = 0;
    bool samplesBlack = false;
};

} // namespace tolvan
