// WebGL textures, the pixel store, framebuffers and renderbuffers.
#include "base/RuntimeLog.h"
#include "runtime/graphics/gl/ClearToDefaults.h"
#include "runtime/graphics/gl/GLCalls.h"
#include "runtime/graphics/gl/GLContext.h"
#include "runtime/graphics/gl/GraphicsEnvironment.h"
#include "runtime/graphics/gl/TextureBindingScope.h"
#include "runtime/graphics/image/Image.h"
#include "runtime/graphics/image/ImageCodec.h"
#include "runtime/graphics/webgl/ExtensionRegistry.h"
#include "runtime/graphics/webgl/ImageCache.h"
#include "runtime/graphics/webgl/WebGLFramebuffer.h"
#include "runtime/graphics/webgl/WebGLRenderbuffer.h"
#include "runtime/graphics/webgl/WebGLRenderingContext.h"
#include "runtime/graphics/webgl/WebGLTexture.h"

#include <epoxy/gl.h>

#include <cstring>
#include <vector>

namespace tolvan {
namespace {

// Asks GL itself, not the state cache, so the answer is the alignment the next transfer will use.
int32_t glAlignment(GLenum name)
{
    // 4 is GL's initial alignment, and it stands if the query writes nothing.
    GLint value = 4;
    glGetIntegerv(name, &value);
    return value;
}

// True for the types that put a whole pixel into one 16-bit value. Their size does not depend on
// the number of components, so size code has to ask this before it counts them.
bool isPackedType(uint32_t type)
{
    return type == GL_UNSIGNED_SHORT_5_6_5 || type == GL_UNSIGNED_SHORT_4_4_4_4 || type == GL_UNSIGNED_SHORT_5_5_5_1;
}

// Runs `upload` with UNPACK_ALIGNMENT 1 (for tightly packed rows), putting back what was in force.
template <typename Upload>
void withTightUnpack(Upload&& upload)
{
    const int32_t alignment = glAlignment(GL_UNPACK_ALIGNMENT);
    if (alignment != 1)
        gl::pixelStorei(GL_UNPACK_ALIGNMENT, 1);
    upload();
    if (alignment != 1)
        gl::pixelStorei(GL_UNPACK_ALIGNMENT, alignment);
}

} // namespace

// Size of one pixel in client memory, or 0 for a format or type it does not know. Callers must
// test for that 0, because a size worked out from it would let an array of any length through. RGB
// with UNSIGNED_BYTE gives 3, RGBA with HALF_FLOAT_OES gives 4 * 2 = 8.
int32_t WebGLRenderingContext::bytesPerPixel(uint32_t format, uint32_t type)
{
    // Comes before the format switch, so a packed type gives 2 whatever the format is. Pairing the
    // type with a fitting format is left to the callers and GL.
    if (isPackedType(type))
        return 2;
    int32_t components = 0;
    switch (format) {
    case GL_ALPHA:
    case GL_LUMINANCE: components = 1; break;
    case GL_LUMINANCE_ALPHA: components = 2; break;
    case GL_RGB: components = 3; break;
    case GL_RGBA: components = 4; break;
    default: return 0;
    }
    switch (type) {
    case GL_UNSIGNED_BYTE: return components;
    case GL_HALF_FLOAT_OES: return components * 2;
    case GL_FLOAT: return components * 4;
    default: return 0;
    }
}

// Number of bytes GL reads for an image with the given row alignment. Each row but the last is
// padded up to the alignment. RGB bytes, 3 x 2, alignment 4: a row is 9, padded 12, so the total
// is 12 * 1 + 9 = 21. Returns 0 for an empty image as well as for an unknown pixel, so callers
// that care tell the two apart with bytesPerPixel.
uint64_t WebGLRenderingContext::imageByteSize(int32_t width, int32_t height, uint32_t format, uint32_t type,
                                              int32_t alignment)
{
    const int32_t pixel = bytesPerPixel(format, type);
    if (pixel == 0 || width <= 0 || height <= 0)
        return 0;
    // The alignment is a divisor below, so zero or less must not reach it.
    if (alignment < 1)
        alignment = 1;
    // Widened before multiplying: 32768 x 32768 RGBA bytes is 2^32, which would wrap to 0 in 32
    // bits.
    const uint64_t row = uint64_t(width) * uint64_t(pixel);
    const uint64_t paddedRow = (row + uint64_t(alignment) - 1) / uint64_t(alignment) * uint64_t(alignment);
    // The last row counts without padding, since GL does not read past its final pixel. An array
    // that ends exactly there is long enough.
    return paddedRow * uint64_t(height - 1) + row;
}

// Checks the enums of an upload and raises the GL error itself, so a caller only has to return on
// false. internalFormat is null for the texSubImage2D calls, which have none; then only format and
// type are checked.
bool WebGLRenderingContext::textureFormatAllowed(const uint32_t* internalFormat, uint32_t format, uint32_t type)
{
    // The enum lists come before the comparison of the two formats, so an unknown value is
    // reported as INVALID_ENUM and not as a mismatch.
    if ((internalFormat && !inList(EnumList::TextureFormat, *internalFormat)) || !inList(EnumList::TextureFormat, format)
        || !inList(EnumList::TextureType, type)) {
        synthesizeError(GL_INVALID_ENUM);
        return false;
    }
    // WebGL 1.0 section 5.14.8: no conversion between formats.
    if (internalFormat && *internalFormat != format) {
        runtimeLog(LogLevel::Error, "texImage2D: format must be the same as internalformat");
        synthesizeError(GL_INVALID_OPERATION);
        return false;
    }
    return true;
}

// Binds in GL, then records the object in the state cache and in the image cache. A null texture
// unbinds: it becomes name 0, and both caches are told of the null as well. destinationTexture2D
// later finds the bound texture through what is held here.
void WebGLRenderingContext::bindTexture(uint32_t target, WebGLTexture* texture)
{
    ensureCurrent();
    if (!inList(EnumList::TextureTarget, target)) {
        synthesizeError(GL_INVALID_ENUM);
        return;
    }
    // WebGL 1.0 section 5.14: a deleted object is never bound again.
    if (texture && texture->name == 0) {
        synthesizeError(GL_INVALID_OPERATION);
        return;
    }
    const uint32_t name = texture ? texture->name : 0;
    if (int32_t(name) < 0)
        runtimeLog(LogLevel::Error, "texture id = %d is inValid in %s", int32_t(name), "bindTexture");
    GLStateCache& cache = glContext_->stateCache();
    gl::bindTexture(target, name);
    // activeUnit can lie beyond the units the cache has slots for. GL still gets the binding then,
    // but nothing is held for it.
    if (cache.activeUnit < uint32_t(cache.textureUnitCount))
        cache.holdBoundTexture(texture);
    if (ImageCache* imageCache = graphicsEnvironment().imageCache)
        imageCache->setCurrent(texture);
}

void WebGLRenderingContext::texParameterf(uint32_t target, uint32_t pname, float value)
{
    ensureCurrent();
    if (!texParameterAllowed(target, pname))
        return;
    glTexParameterf(target, pname, value);
    storageChanged();
}

void WebGLRenderingContext::texParameteri(uint32_t target, uint32_t pname, int32_t value)
{
    ensureCurrent();
    if (!texParameterAllowed(target, pname))
        return;
    gl::texParameteri(target, pname, value);
    storageChanged();
}

// Shared gate of both texParameter calls. It raises the error itself, so they return without
// touching GL when it says no.
bool WebGLRenderingContext::texParameterAllowed(uint32_t target, uint32_t pname)
{
    // WebGL 1.0 section 5.14.8; anisotropic filtering is not offered, so its parameter is refused too.
    if (inList(EnumList::TextureTarget, target) && inList(EnumList::TextureParameter, pname))
        return true;
    synthesizeError(GL_INVALID_ENUM);
    return false;
}

void WebGLRenderingContext::pixelStorei(uint32_t pname, int32_t value)
{
    ensureCurrent();
    // Only the two alignments are GL state. Flip and premultiply exist in WebGL alone, so they are
    // kept on this side and the upload methods apply them to the pixels; passing them to GL would
    // raise an error.
    switch (pname) {
    case GL_PACK_ALIGNMENT:
    case GL_UNPACK_ALIGNMENT:
        // These four are the only alignments GL accepts.
        if (value == 1 || value == 2 || value == 4 || value == 8)
            gl::pixelStorei(pname, value);
        break;
    case GL_UNPACK_FLIP_Y_WEBGL: glContext_->stateCache().recordFlipY(value != 0); break;
    case GL_UNPACK_PREMULTIPLY_ALPHA_WEBGL: unpackPremultiply_ = value != 0; break;
    default: break;
    }
}

// Uploads from an image object. An image that is missing or not complete gives a placeholder
// texel; otherwise the image cache does the upload, or, when there is none, the image is decoded
// here and sent straight to GL.
void WebGLRenderingContext::texImage2DImage(uint32_t target, int32_t level, int32_t internalFormat, uint32_t format,
                                            uint32_t type, Image* image)
{
    ensureCurrent();
    const uint32_t internal = uint32_t(internalFormat);
    if (!textureFormatAllowed(&internal, format, type))
        return;
    storageChanged();
    // The texture still gets valid storage, one texel of zeros, so it can be sampled until the
    // real upload. The largest texel is RGBA with FLOAT, 4 * 4 = 16 bytes, which is the size of
    // the array.
    if (!image || !image->complete) {
        // Large enough for one texel of any format and type.
        static const uint8_t zeros[16] = {};
        gl::texImage2D(target, level, internalFormat, 1, 1, 0, format, type, zeros);
        return;
    }
    // Bytes go with any format. 5_6_5 has bits for exactly three components and so needs RGB;
    // 4_4_4_4 and 5_5_5_1 have four and need RGBA. Float types are refused for images.
    const bool typeMatches = type == GL_UNSIGNED_BYTE || (type == GL_UNSIGNED_SHORT_5_6_5 && format == GL_RGB)
        || ((type == GL_UNSIGNED_SHORT_4_4_4_4 || type == GL_UNSIGNED_SHORT_5_5_5_1) && format == GL_RGBA);
    if (!typeMatches) {
        runtimeLog(LogLevel::Error, "texImage2D: type must be matched with format");
        return;
    }
    const bool flipY = glContext_->stateCache().flipY;
    // The format is not passed on, and need not be: textureFormatAllowed has already made sure it
    // equals internalFormat.
    if (ImageCache* cache = graphicsEnvironment().imageCache) {
        cache->uploadImage(target, level, internalFormat, type, image, unpackPremultiply_, flipY);
        return;
    }
    // Without the residency cache (tools) the image goes up directly.
    int32_t width = 0, height = 0;
    const int32_t components = componentsOfFormat(format);
    // Either the file is decoded from its path or the encoded bytes from memory. Both write width
    // and height, which mean nothing unless pixels comes back non-null.
    PixelBuffer pixels = image->sourceKind == Image::SourcePath
        ? decodeImageFile(image->sourcePath, &width, &height, type, components, unpackPremultiply_, flipY)
        : decodeImageMemory(image->encoded.data(), image->encoded.size(), &width, &height, type, components,
                            unpackPremultiply_, flipY);
    // If decoding fails, no upload happens and the texture keeps the storage it had.
    if (pixels)
        ImageCache::uploadPixels(target, level, internalFormat, width, height, 0, format, type, pixels.get());
}

// Uploads from a script array, or makes storage without data when pixels is null. The array's
// length is checked against what GL would read before anything touches it; flip and premultiply
// are then applied in a copy, and only after that does the data go to GL.
void WebGLRenderingContext::texImage2D(uint32_t target, int32_t level, int32_t internalFormat, int32_t width,
                                       int32_t height, int32_t border, uint32_t format, uint32_t type,
                                       const void* pixels, size_t length)
{
    ensureCurrent();
    const uint32_t internal = uint32_t(internalFormat);
    if (!textureFormatAllowed(&internal, format, type))
        return;
    storageChanged();
    GLStateCache& cache = glContext_->stateCache();
    // Rows of formats other than RGBA go up packed to 1 byte: the size is checked the same way.
    const bool tight = format != GL_RGBA && cache.unpackAlignment != 1;
    std::vector<uint8_t> copy;
    if (pixels) {
        // The alignment used here must be the one in force at the upload, or the check would cover
        // fewer bytes than GL reads.
        const uint64_t needed =
            imageByteSize(width, height, format, type, tight ? 1 : glAlignment(GL_UNPACK_ALIGNMENT));
        // The pixel size is tested separately because an unknown one makes needed 0, and every
        // length would pass. An array that is too short must not reach GL, which has no length to
        // go by and would read past its end.
        if (bytesPerPixel(format, type) == 0 || length < needed)
            return;
        // Only four-byte RGBA pixels are premultiplied here; for other formats and types the flag
        // has no effect on script arrays.
        const bool premultiply = unpackPremultiply_ && format == GL_RGBA && type == GL_UNSIGNED_BYTE;
        // The size test matters beyond saving work: an empty copy may have a null data(), which
        // would be taken for a call without pixels further down.
        if ((premultiply || cache.flipY) && width > 0 && height > 0) {
            // The script's array stays as the script wrote it: the flags apply to a copy.
            copy.assign(static_cast<const uint8_t*>(pixels), static_cast<const uint8_t*>(pixels) + needed);
            if (premultiply)
                premultiplyPixels(copy.data(), width, height);
            if (cache.flipY) {
                const int32_t alignment = tight ? 1 : glAlignment(GL_UNPACK_ALIGNMENT);
                const size_t row = size_t(width) * size_t(bytesPerPixel(format, type));
                // Rows are moved by stride, which includes padding. RGBA with 4_4_4_4, 3 x 2,
                // alignment 4: row is 6 and stride 8, so the copy holds 8 + 6 = 14 bytes. Output
                // row 0 is taken from offset 8 and output row 1, at offset 8, from offset 0.
                const size_t stride = (row + size_t(alignment) - 1) / size_t(alignment) * size_t(alignment);
                std::vector<uint8_t> flipped(copy.size());
                // Copies row bytes, not stride: the last row has no padding behind it, so a full
                // stride would run over the end of both buffers.
                for (int32_t y = 0; y < height; ++y)
                    memcpy(flipped.data() + stride * size_t(y), copy.data() + stride * size_t(height - 1 - y), row);
                copy.swap(flipped);
            }
            // Points into copy, which is declared outside this block so that it lives until GL has
            // read it.
            pixels = copy.data();
        }
    }
    if (!pixels) {
        // Zero-filled storage, through the one upload path that makes it (and warns of a size
        // past the limit).
        ImageCache::uploadPixels(target, level, internalFormat, width, height, border, format, type, nullptr);
        return;
    }
    // Only a warning. The call still goes to GL, which raises its own error for a size it cannot
    // take.
    if (width > maxTextureSize_ || height > maxTextureSize_)
        runtimeLog(LogLevel::Warning, "The size of textrue(%d,%d) exceeds the limitted size(%d) of this device.", width,
                   height, maxTextureSize_);
    if (tight) {
        gl::pixelStorei(GL_UNPACK_ALIGNMENT, 1);
        gl::texImage2D(target, level, internalFormat, width, height, border, format, type, pixels);
        gl::pixelStorei(GL_UNPACK_ALIGNMENT, cache.unpackAlignment);
        return;
    }
    gl::texImage2D(target, level, internalFormat, width, height, border, format, type, pixels);
}

// Decodes the image on each call and writes it at the offset; the image cache is not consulted.
// Unlike texImage2DImage there is no placeholder: with no image, no encoded bytes or a failed
// decode, the texture stays as it is.
void WebGLRenderingContext::texSubImage2DImage(uint32_t target, int32_t level, int32_t xoffset, int32_t yoffset,
                                               uint32_t format, uint32_t type, Image* image)
{
    ensureCurrent();
    if (!textureFormatAllowed(nullptr, format, type))
        return;
    if (!image)
        return;
    const bool flipY = glContext_->stateCache().flipY;
    const int32_t components = componentsOfFormat(format);
    int32_t width = 0, height = 0;
    PixelBuffer pixels;
    if (image->sourceKind == Image::SourcePath)
        pixels = decodeImageFile(image->sourcePath, &width, &height, type, components, unpackPremultiply_, flipY);
    else if (!image->encoded.empty())
        pixels = decodeImageMemory(image->encoded.data(), image->encoded.size(), &width, &height, type, components,
                                   unpackPremultiply_, flipY);
    if (!pixels)
        return;
    // The decoded size: GL reads exactly what the decoder made.
    withTightUnpack([&] { gl::texSubImage2D(target, level, xoffset, yoffset, width, height, format, type, pixels.get()); });
}

// Writes a script array into existing storage. With RGB bytes, 3 x 2 and alignment 4, an array of
// 20 bytes is dropped and one of 21 goes through, since the last row needs no padding.
void WebGLRenderingContext::texSubImage2D(uint32_t target, int32_t level, int32_t xoffset, int32_t yoffset,
                                          int32_t width, int32_t height, uint32_t format, uint32_t type,
                                          const void* pixels, size_t length)
{
    ensureCurrent();
    if (!textureFormatAllowed(nullptr, format, type))
        return;
    if (pixels) {
        const bool knownType = type == GL_UNSIGNED_BYTE || isPackedType(type) || type == GL_FLOAT
            || type == GL_HALF_FLOAT_OES;
        // imageByteSize would return 0 for an unknown pixel and the length test below would pass
        // for anything, so this has to come first.
        if (!knownType || bytesPerPixel(format, type) == 0)
            return;
        if (length < imageByteSize(width, height, format, type, glAlignment(GL_UNPACK_ALIGNMENT)))
            return;
    }
    gl::texSubImage2D(target, level, xoffset, yoffset, width, height, format, type, pixels);
}

void WebGLRenderingContext::compressedTexImage2D(uint32_t target, int32_t level, uint32_t internalFormat,
                                                 int32_t width, int32_t height, int32_t border, const void* data,
                                                 size_t length)
{
    ensureCurrent();
    if (!inList(EnumList::CompressedFormat, internalFormat)) {
        synthesizeError(GL_INVALID_ENUM);
        return;
    }
    // Whether length fits the format and dimensions is left to GL, which raises INVALID_VALUE when
    // it does not.
    glCompressedTexImage2D(target, level, internalFormat, width, height, border, GLsizei(length), data);
    storageChanged();
}

void WebGLRenderingContext::compressedTexSubImage2D(uint32_t target, int32_t level, int32_t xoffset,
                                                    int32_t yoffset, int32_t width, int32_t height, uint32_t format,
                                                    const void* data, size_t length)
{
    ensureCurrent();
    if (!inList(EnumList::CompressedFormat, format)) {
        synthesizeError(GL_INVALID_ENUM);
        return;
    }
    // The storage stays and only texels in it change; storageChanged() belongs to
    // compressedTexImage2D, which replaces the storage.
    glCompressedTexSubImage2D(target, level, xoffset, yoffset, width, height, format, GLsizei(length), data);
}

// Copies from the bound framebuffer into new texture storage. The framebuffer has to be ready
// before it is read, and the source rectangle goes through scaleToScreen first when
// scaledToScreen() holds.
void WebGLRenderingContext::copyTexImage2D(uint32_t target, int32_t level, uint32_t internalFormat, int32_t x,
                                           int32_t y, int32_t width, int32_t height, int32_t border)
{
    ensureCurrent();
    if (!inList(EnumList::TextureFormat, internalFormat)) {
        synthesizeError(GL_INVALID_ENUM);
        return;
    }
    if (!framebufferReady())
        return;
    if (scaledToScreen())
        scaleToScreen(x, y, width, height);
    glCopyTexImage2D(target, level, internalFormat, x, y, width, height, border);
    storageChanged();
}

void WebGLRenderingContext::copyTexSubImage2D(uint32_t target, int32_t level, int32_t xoffset, int32_t yoffset,
                                              int32_t x, int32_t y, int32_t width, int32_t height)
{
    ensureCurrent();
    if (!framebufferReady())
        return;
    // Only the source rectangle is scaled. xoffset and yoffset are positions in the texture and
    // stay in its own texels.
    if (scaledToScreen())
        scaleToScreen(x, y, width, height);
    gl::copyTexSubImage2D(target, level, xoffset, yoffset, x, y, width, height);
}

// Finds the name of the texture the destination has bound to TEXTURE_2D, or 0 if there is none to
// copy to. A null destination means the screen. To look, it makes the other context current and
// leaves it so, even on some paths that return 0; callers must call ensureCurrent() before any GL
// call of their own.
uint32_t WebGLRenderingContext::destinationTexture2D(DrawingContext* destination)
{
    if (!destination)
        return screenBoundTexture2D();
    if (!destination->makeDrawingCurrent())
        return 0;
    storageChanged();
    // The texture bound to TEXTURE_2D on the destination's active unit.
    const GLStateCache* cache = currentStateCache();
    if (!cache || cache->activeUnit >= uint32_t(cache->textureUnitCount))
        return 0;
    // The slot may be empty or hold another kind of object; both become null here and give 0.
    auto* texture = dynamic_cast<WebGLTexture*>(cache->heldTexture(int(cache->activeUnit), GLStateCache::Slot2D));
    return texture ? texture->name : 0;
}

// Like destinationTexture2D, this leaves the screen's context current when it gets past the first
// check.
uint32_t WebGLRenderingContext::screenBoundTexture2D()
{
    GLContext* screen = graphicsEnvironment().screen;
    if (!screen || !screen->valid())
        return 0;
    screen->makeContextCurrent();
    const GLStateCache& screenCache = screen->stateCache();
    // The screen's cache keeps one target and one name, so the name counts only while that target
    // is TEXTURE_2D.
    return screenCache.textureTarget == GL_TEXTURE_2D ? screenCache.texture : 0;
}

// Reads the canvas as tightly packed RGBA bytes, top row first. False means the size was refused.
// An empty canvas is a success with no pixels, so callers have to look at pixels as well as at the
// result.
bool WebGLRenderingContext::readCanvasRows(std::vector<uint8_t>& pixels)
{
    const int32_t width = std::max(canvasWidth_, 0);
    const int32_t height = std::max(canvasHeight_, 0);
    pixels.clear();
    if (width == 0 || height == 0)
        return true;
    if (!imageSizeAllowed(width, height))
        return false;
    // Converted to size_t before multiplying, so the product is not computed in 32-bit int.
    pixels.resize(size_t(width) * size_t(height) * 4);
    readPixelsInto(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data(), pixels.size(), 1);
    // GL reads bottom up; a canvas as an image source starts at its top row.
    flipPixelRows(pixels.data(), size_t(width) * 4, height);
    return true;
}

// Replaces level 0 of the destination's bound texture with the canvas. The texture name is looked
// up with the destination current, but read and upload both run in this context, so it relies on
// the two contexts sharing texture names.
void WebGLRenderingContext::copyTexImage2DToCurrentTexture(DrawingContext* destination)
{
    const uint32_t target = destinationTexture2D(destination);
    // Needed before the early return too: the lookup may have left another context current.
    ensureCurrent();
    if (target == 0)
        return;
    std::vector<uint8_t> pixels;
    if (!readCanvasRows(pixels))
        return;
    const int32_t width = std::max(canvasWidth_, 0);
    const int32_t height = std::max(canvasHeight_, 0);
    // Made before the bind below, so that the scope sees the binding the script left and not
    // target.
    TextureBindingScope keepBinding(glContext_->stateCache());
    gl::bindTexture(GL_TEXTURE_2D, target);
    // The rows have no padding. Under alignment 8 a canvas 3 pixels wide would have its 12-byte
    // rows read as 16, shearing the picture and running past the buffer.
    withTightUnpack([&] {
        gl::texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                       pixels.empty() ? nullptr : pixels.data());
    });
}

// Writes the canvas into storage the destination texture already has, at the given level and
// offset. The order is the same as in copyTexImage2DToCurrentTexture: look up the name, return to
// this context, read, bind, upload.
void WebGLRenderingContext::copyTexSubImage2DToCurrentTexture(int32_t level, int32_t xoffset, int32_t yoffset,
                                                              DrawingContext* destination)
{
    const uint32_t target = destinationTexture2D(destination);
    ensureCurrent();
    if (target == 0)
        return;
    std::vector<uint8_t> pixels;
    // An empty canvas has nothing to write, whereas the full copy still redefines the texture.
    // Past this point both canvas sizes are above zero, so they are used below without clamping.
    if (!readCanvasRows(pixels) || pixels.empty())
        return;
    TextureBindingScope keepBinding(glContext_->stateCache());
    gl::bindTexture(GL_TEXTURE_2D, target);
    withTightUnpack([&] {
        gl::texSubImage2D(GL_TEXTURE_2D, level, xoffset, yoffset, canvasWidth_, canvasHeight_, GL_RGBA,
                          GL_UNSIGNED_BYTE, pixels.data());
    });
}

void WebGLRenderingContext::bindFramebuffer(uint32_t target, WebGLFramebuffer* framebuffer)
{
    ensureCurrent();
    if (target != GL_FRAMEBUFFER)
        return;
    // Null means the canvas, which draws into a framebuffer of its own and not into GL's
    // framebuffer 0.
    const uint32_t name = framebuffer ? framebuffer->name : defaultFramebuffer_;
    // framebuffer_ is null while the canvas's framebuffer is bound. The attach calls rely on this
    // to know whether there is an object to record in.
    hold(framebuffer_, framebuffer);
    gl::bindFramebuffer(GL_FRAMEBUFFER, name);
    // Follows the bind, as viewport and scissor are set for the framebuffer now bound.
    glContext_->applyViewportAndScissor(false);
}

void WebGLRenderingContext::bindRenderbuffer(uint32_t target, WebGLRenderbuffer* renderbuffer)
{
    ensureCurrent();
    if (target != GL_RENDERBUFFER)
        return;
    // A deleted object has name 0. Without this test it would unbind quietly, as null does, and
    // still be held as the current renderbuffer.
    if (renderbuffer && renderbuffer->name == 0) {
        synthesizeError(GL_INVALID_OPERATION);
        return;
    }
    hold(renderbuffer_, renderbuffer);
    gl::bindRenderbuffer(GL_RENDERBUFFER, renderbuffer ? renderbuffer->name : 0);
}

// Allocates storage for the bound renderbuffer, records its format and size, then clears it.
// storage is the format GL receives and stays 0 for one that is not accepted, in which case
// nothing is allocated.
void WebGLRenderingContext::renderbufferStorage(uint32_t target, uint32_t internalFormat, int32_t width,
                                                int32_t height)
{
    ensureCurrent();
    if (target != GL_RENDERBUFFER)
        return;
    uint32_t storage = 0;
    switch (internalFormat) {
    case GL_RGBA4:
    case GL_RGB5_A1:
    case GL_RGB565:
    case GL_DEPTH_COMPONENT16:
    case GL_DEPTH_COMPONENT24_OES:
    case GL_STENCIL_INDEX8: storage = internalFormat; break;
    // The WebGL name carries no sizes, so GL is given the sized 24 + 8 bit format, and only if the
    // extension for it is there. The renderbuffer still records the format the script asked for.
    case GL_DEPTH_STENCIL_OES:
        if (extensionRegistry().hasGLExtension("GL_OES_packed_depth_stencil"))
            storage = GL_DEPTH24_STENCIL8_OES;
        break;
    default: break;
    }
    if (storage == 0)
        return;
    gl::renderbufferStorage(target, storage, width, height);
    if (renderbuffer_) {
        // Set before the clear, which takes the size from these fields.
        renderbuffer_->internalFormat = internalFormat;
        renderbuffer_->width = width;
        renderbuffer_->height = height;
        clearNewRenderbuffer(*renderbuffer_, storage);
    }
    storageChanged();
}

// Attaches the renderbuffer to a temporary framebuffer and clears just the planes that storage
// has. The script's framebuffer binding is the same afterwards.
void WebGLRenderingContext::clearNewRenderbuffer(const WebGLRenderbuffer& renderbuffer, uint32_t storage)
{
    // WebGL 1.0 section 4.1: new storage never holds what the memory held before; colour and
    // stencil hold zeros, depth the default clear depth 1.0. GL gives it no contents, so it is
    // cleared through a framebuffer of its own.
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
    // GL makes no storage for a size above its limit, and an empty one has nothing to clear.
    if (renderbuffer.name == 0 || renderbuffer.width < 1 || renderbuffer.height < 1 || renderbuffer.width > maxSize
        || renderbuffer.height > maxSize)
        return;
    const bool depth = storage == GL_DEPTH_COMPONENT16 || storage == GL_DEPTH_COMPONENT24_OES;
    const bool stencil = storage == GL_STENCIL_INDEX8;
    const bool depthStencil = storage == GL_DEPTH24_STENCIL8_OES;
    // The attachment point and the clear mask below are chosen by the same tests and must stay in
    // step: a mask for a plane that is not attached would clear nothing.
    const GLenum attachment = depth ? GL_DEPTH_ATTACHMENT
        : stencil                   ? GL_STENCIL_ATTACHMENT
        : depthStencil              ? GL_DEPTH_STENCIL_ATTACHMENT
                                    : GL_COLOR_ATTACHMENT0;
    const GLbitfield mask = depth ? GL_DEPTH_BUFFER_BIT
        : stencil                 ? GL_STENCIL_BUFFER_BIT
        : depthStencil            ? GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT
                                  : GL_COLOR_BUFFER_BIT;
    GLint framebuffer = 0;
    // The binding is asked from GL and changed with the plain GL calls, not the gl:: ones. The
    // state cache goes on naming the script's framebuffer, which is true again once it is rebound
    // below.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    GLuint clearer = 0;
    glGenFramebuffers(1, &clearer);
    glBindFramebuffer(GL_FRAMEBUFFER, clearer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, renderbuffer.name);
    // Clearing an incomplete framebuffer would only raise a GL error, which the script would then
    // see as its own.
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE)
        clearToDefaults(mask);
    // Rebound before the delete, since deleting the bound framebuffer would switch the binding to
    // 0.
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(framebuffer));
    glDeleteFramebuffers(1, &clearer);
}

// Shared gate of both attach calls; it raises the error itself, so they just return on false.
bool WebGLRenderingContext::framebufferAttachmentAllowed(uint32_t target, uint32_t attachment)
{
    // WebGL 1.0 sections 5.14.6 and 6.8: one colour attachment, and no read or draw framebuffer.
    if (target == GL_FRAMEBUFFER && inList(EnumList::Attachment, attachment))
        return true;
    synthesizeError(GL_INVALID_ENUM);
    return false;
}

// Attaches in GL first, then records the attachment in the bound WebGLFramebuffer.
void WebGLRenderingContext::framebufferTexture2D(uint32_t target, uint32_t attachment, uint32_t textarget,
                                                 WebGLTexture* texture, int32_t level)
{
    ensureCurrent();
    if (!framebufferAttachmentAllowed(target, attachment))
        return;
    if (!inList(EnumList::ImageTarget, textarget)) {
        synthesizeError(GL_INVALID_ENUM);
        return;
    }
    // The name of what is bound in GL; framebuffer_ is the object the script bound. The first
    // guards the canvas's framebuffer, the second receives the record.
    const uint32_t bound = glContext_->stateCache().framebuffer;
    if (bound == 0 || !texture || texture->name == 0)
        return;
    // The canvas's own framebuffer is not the script's to change (its storage would be lost).
    if (bound == defaultFramebuffer_) {
        synthesizeError(GL_INVALID_OPERATION);
        return;
    }
    // WebGL 1.0 section 5.14.6: only level 0 can be attached.
    if (level != 0) {
        synthesizeError(GL_INVALID_VALUE);
        return;
    }
    gl::framebufferTexture2D(target, attachment, textarget, texture->name, level);
    // Recorded only if the held object is the one GL attached to; otherwise the record would go to
    // a framebuffer that did not change.
    if (framebuffer_ && framebuffer_->name == bound)
        framebuffer_->attach(WebGLFramebuffer::pointOf(attachment), texture, true, textarget);
    storageChanged();
}

void WebGLRenderingContext::framebufferRenderbuffer(uint32_t target, uint32_t attachment, uint32_t,
                                                    WebGLRenderbuffer* renderbuffer)
{
    ensureCurrent();
    if (!framebufferAttachmentAllowed(target, attachment))
        return;
    // As for textures: a deleted renderbuffer is not attached.
    if (!renderbuffer || renderbuffer->name == 0)
        return;
    const uint32_t bound = glContext_->stateCache().framebuffer;
    if (bound == 0)
        return;
    if (bound == defaultFramebuffer_) {
        synthesizeError(GL_INVALID_OPERATION);
        return;
    }
    gl::framebufferRenderbuffer(target, attachment, GL_RENDERBUFFER, renderbuffer->name);
    // Same rule as for textures. The false marks the attachment as a renderbuffer, which has no
    // texture target, hence the 0.
    if (framebuffer_ && framebuffer_->name == bound)
        framebuffer_->attach(WebGLFramebuffer::pointOf(attachment), renderbuffer, false, 0);
    storageChanged();
}

} // namespace tolvan
