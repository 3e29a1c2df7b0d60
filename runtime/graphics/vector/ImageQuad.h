#pragma once
// One drawImage or putImageData, recorded by the canvas: the image (or a raw GL texture the
// quad owns, or a texture another object keeps), the source rectangle in texture coordinates and the four corners already
// through the canvas matrix. Destroyed after the back end drew it.

#include "runtime/core/NativeObject.h"

#include <array>
#include <cstdint>

namespace tolvan {

class Image;

struct ImageQuad {
    ImageQuad() = default;
    ~ImageQuad();
    ImageQuad(const ImageQuad&) = delete;
    ImageQuad& operator=(const ImageQuad&) = delete;

    // Takes one reference to `image`.
    void setImage(Image* image);
    Image* image() const { return image_; }
    // A texture that `keeper` owns (a canvas's backing texture): the quad holds one reference
    // to the keeper so the texture outlives it, and never deletes the texture.
    void setBorrowedTexture(NativeObject* keeper, uint32_t texture);
    // Whether both draw from the same image or the same borrowed texture, so that one draw
    // call can take both. Quads with raw textures share nothing.
    bool sharesTextureWith(const ImageQuad& other) const
    {
        return (image_ && image_ == other.image_) || (borrowedTexture_ && borrowedTexture_ == other.borrowedTexture_);
    }
    // The GL texture to draw: the raw texture, or the image's texture, made from its source
    // on first use (LINEAR, CLAMP_TO_EDGE, premultiplied). 0 when there is none.
    uint32_t texture();

    int32_t rawTexture = -1; // owned: deleted with the quad
    float u = 0, v = 0, uw = 1, vh = 1;
    // Texels land on whole pixels one to one: every pixel samples a texel's centre, where
    // nearest sampling gives what linear sampling gives, for less work.
    bool texelsOnPixels = false;
    // (dx, dy + dh), (dx, dy), (dx + dw, dy + dh), (dx + dw, dy), through the matrix.
    std::array<float, 8> corners{};

private:
    Image* image_ = nullptr;
    NativeObject* keeper_ = nullptr;
    uint32_t borrowedTexture_ = 0;
};

} // namespace tolvan
