#pragma once
// One textured quad drawn over the screen context's default framebuffer with a global alpha:
// the drawing step shared by the splash and the developer panel. Its GL calls are made
// directly, not through the recording wrappers, and afterwards every binding and switch it
// touched is put back as the context's state cache has it, so the game's GL state is as the
// game left it. Main thread only; the screen context must be current.

#include <cstdint>

namespace tolvan {

class GLContextBase;

class OverlayQuad {
public:
    OverlayQuad() = default;
    ~OverlayQuad();
    OverlayQuad(const OverlayQuad&) = delete;
    OverlayQuad& operator=(const OverlayQuad&) = delete;

    // Compiles the program; false (logged under `owner`, once) when GL refuses it.
    bool build(const char* owner);
    bool built() const { return program_ != 0; }
    // Deletes the GL objects; the next build makes them again.
    void release();

    // Draws `texture` (premultiplied RGBA) into the rectangle given in normalized device
    // coordinates, lower-left corner (x, y), scaled by alpha. `clear` clears the colour buffer
    // to transparent black first. The draw is not counted as one of the game's.
    void draw(GLContextBase& screen, uint32_t texture, float x, float y, float width, float height, float alpha,
              bool clear);

private:
    uint32_t program_ = 0;
    uint32_t vertexShader_ = 0;
    uint32_t fragmentShader_ = 0;
    uint32_t vertexBuffer_ = 0;
    int32_t positionLocation_ = -1;
    int32_t coordLocation_ = -1;
    int32_t alphaLocation_ = -1;
    bool failed_ = false;
};

// A texture of premultiplied RGBA pixels (rows top-down), filtered linearly and clamped;
// 0 when GL gives none. The texture binding is put back as the state cache has it.
uint32_t makeOverlayTexture(const uint8_t* rgba, int32_t width, int32_t height);
void updateOverlayTexture(uint32_t texture, const uint8_t* rgba, int32_t width, int32_t height);

} // namespace tolvan
