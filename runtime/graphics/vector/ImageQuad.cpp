/*
 * Gives the back end the GL texture for one recorded quad and keeps alive what that texture
 * depends on. The texture comes from the borrowed handle, the image or the raw handle, tried in
 * that order. An image's texture is decoded and uploaded on first request, then stored in the
 * image, so later quads drawing it reuse one upload.
 */
#include "runtime/graphics/vector/ImageQuad.h"

#include "base/RuntimeLog.h"
#include "runtime/graphics/gl/GLCalls.h"
#include "runtime/graphics/image/Image.h"
#include "runtime/graphics/image/ImageCodec.h"
#include "runtime/graphics/vector/LinearTexture.h"

#include <epoxy/gl.h>

namespace tolvan {
namespace {

uint32_t makeImageTexture(Image& image)
{
    int32_t width = 0, height = 0;
    PixelBuffer pixels;
    // Premultiplied, as the back end's image shader blends it.
    if (image.sourceKind == Image::SourcePath)
        pixels = decodeImageFile(image.sourcePath, &width, &height, GL_UNSIGNED_BYTE, 4, true, false);
    else if (image.sourceKind == Image::SourceMemory)
        pixels = decodeImageMemory(image.encoded.data(), image.encoded.size(), &width, &height, GL_UNSIGNED_BYTE, 4,
                                   true, false);
    // Also reached when the source is neither a path nor memory, since `pixels` then stays empty.
    if (!pixels) {
        runtimeLog(LogLevel::Error, "drawImage: the image %d could not be decoded", image.imageId);
        return 0;
    }
    const uint32_t texture = gl::genTextures();
    if (texture == 0)
        return 0;
    specifyLinearTexture(texture, width, height, pixels.get());
    return texture;
}

} // namespace

ImageQuad::~ImageQuad()
{
    if (keeper_)
        NativeObject::unref(keeper_);
    if (image_)
        NativeObject::unref(image_);
    else if (rawTexture > 0)
        gl::deleteTextures(uint32_t(rawTexture));
}

void ImageQuad::setImage(Image* image)
{
    // The new reference is taken before the old one is dropped, so setting the same image again
    // cannot free it in between.
    NativeObject::addRef(image);
    NativeObject::unref(image_);
    image_ = image;
}

void ImageQuad::setBorrowedTexture(NativeObject* keeper, uint32_t texture)
{
    NativeObject::addRef(keeper);
    NativeObject::unref(keeper_);
    keeper_ = keeper;
    borrowedTexture_ = texture;
}

uint32_t ImageQuad::texture()
{
    if (borrowedTexture_)
        return borrowedTexture_;
    if (!image_)
        return rawTexture > 0 ? uint32_t(rawTexture) : 0;
    // The image keeps the texture and deletes it when it goes.
    if (image_->texture == -1) {
        const uint32_t made = makeImageTexture(*image_);
        if (made == 0)
            return 0;
        // Stored only on success: after a failure the field stays -1 and the next call decodes
        // again.
        image_->texture = int32_t(made);
    }
    return uint32_t(image_->texture);
}

} // namespace tolvan
