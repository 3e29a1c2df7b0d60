#pragma once
// Puts the active unit's TEXTURE_2D binding, and the state cache's record of the last texture
// binding, back as they were when the scope ends: the runtime may bind textures of its own
// inside (a canvas's colour storage, the texture a canvas copies into) and the script's WebGL
// state does not change under it. Begin and end the scope with the same context current.

#include <cstdint>

namespace tolvan {

class GLStateCache;

class TextureBindingScope {
public:
    explicit TextureBindingScope(GLStateCache& cache);
    ~TextureBindingScope();
    TextureBindingScope(const TextureBindingScope&) = delete;
    TextureBindingScope& operator=(const TextureBindingScope&) = delete;

private:
    GLStateCache& cache_;
    // What GL has on the active unit, which the cache's single record does not tell.
    uint32_t bound2D_ = 0;
    int32_t recordedTarget_ = 0;
    uint32_t recordedTexture_ = 0;
};

} // namespace tolvan
