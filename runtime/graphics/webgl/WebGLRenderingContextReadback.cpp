// WebGL pixel read-back and export.
#include "runtime/core/ScreenMetrics.h"
#include "runtime/graphics/gl/GLCalls.h"
#include "runtime/graphics/gl/GLContextBase.h"
#include "runtime/graphics/image/ImageCodec.h"
#include "runtime/graphics/image/TempImageFile.h"
#include "runtime/graphics/webgl/WebGLRenderingContext.h"

#include <epoxy/gl.h>

#include <vector>

namespace tolvan {
namespace {

int32_t packAlignment()
{
    GLint value = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &value);
    return value;
}

} // namespace

// WebGL 1.0 section 5.14.12: readPixels takes RGBA/UNSIGNED_BYTE and the one pair the
// implementation chooses for the bound framebuffer, nothing else. GL on this system takes more
// (BGRA_EXT, RG, RED, integer formats) and writes more bytes per pixel than a WebGL format has,
// so every other pair is refused here, before GL sees it.
WebGLReadPair WebGLRenderingContext::implementationReadPair()
{
    GLint format = 0, type = 0;
    glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_FORMAT, &format);
    glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_TYPE, &type);
    const bool webglFormat = format == GL_ALPHA || format == GL_RGB || format == GL_RGBA;
    const bool webglType = type == GL_UNSIGNED_BYTE || type == GL_UNSIGNED_SHORT_5_6_5
        || type == GL_UNSIGNED_SHORT_4_4_4_4 || type == GL_UNSIGNED_SHORT_5_5_5_1 || type == GL_FLOAT;
    if (!webglFormat || !webglType)
        return {GL_RGBA, GL_UNSIGNED_BYTE};
    return {uint32_t(format), uint32_t(type)};
}

void WebGLRenderingContext::readPixels(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t format,
                                       uint32_t type, void* pixels, size_t length, ElementKind kind)
{
    ensureCurrent();
    // WebGL 1.0 section 5.14.12: a format or type that is none of WebGL's for reading is an
    // unknown enum (INVALID_ENUM); a pair of known ones that is not one of the two accepted
    // pairs is an INVALID_OPERATION.
    const bool knownFormat = format == GL_ALPHA || format == GL_RGB || format == GL_RGBA;
    const bool knownType = type == GL_UNSIGNED_BYTE || type == GL_UNSIGNED_SHORT_5_6_5
        || type == GL_UNSIGNED_SHORT_4_4_4_4 || type == GL_UNSIGNED_SHORT_5_5_5_1 || type == GL_FLOAT;
    if (!knownFormat || !knownType) {
        synthesizeError(GL_INVALID_ENUM);
        return;
    }
    if (width < 0 || height < 0) {
        synthesizeError(GL_INVALID_VALUE);
        return;
    }
    if (!framebufferReady())
        return;
    if (format != GL_RGBA || type != GL_UNSIGNED_BYTE) {
        // The implementation's pair is only defined for a complete framebuffer.
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            synthesizeError(GL_INVALID_FRAMEBUFFER_OPERATION);
            return;
        }
        const WebGLReadPair chosen = implementationReadPair();
        if (format != chosen.format || type != chosen.type) {
            synthesizeError(GL_INVALID_OPERATION);
            return;
        }
    }
    // The view's element type must be the pixel type's.
    const ElementKind wanted = type == GL_UNSIGNED_BYTE ? ElementKind::Uint8
        : type == GL_FLOAT                             ? ElementKind::Float32
                                                       : ElementKind::Uint16;
    // One table for what GL writes: rows padded to the pack alignment, the last row unpadded.
    const uint64_t written = imageByteSize(width, height, format, type, packAlignment());
    if (kind != wanted || (written != 0 && length != written)) {
        synthesizeError(GL_INVALID_OPERATION);
        return;
    }
    glFlush();
    if (pixels && written)
        gl::readPixels(x, y, width, height, format, type, pixels);
}

void WebGLRenderingContext::readPixelsInto(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t format,
                                           uint32_t type, void* destination, size_t length, size_t elementSize)
{
    ensureCurrent();
    if (!destination)
        return;
    size_t typeSize = 1;
    switch (type) {
    case GL_UNSIGNED_SHORT_4_4_4_4:
    case GL_UNSIGNED_SHORT_5_5_5_1:
    case GL_UNSIGNED_SHORT_5_6_5:
    case GL_HALF_FLOAT_OES: typeSize = 2; break;
    case GL_FLOAT: typeSize = 4; break;
    default: break;
    }
    if (elementSize != typeSize && elementSize != 5)
        return;
    const int32_t alignment = packAlignment();
    const int32_t used = alignment > 4 ? 4 : alignment;
    // The caller's buffer must hold what GL writes; a pair the size table does not know is
    // refused, since GL may well write it.
    const uint64_t needed = imageByteSize(width, height, format, type, used);
    if (needed == 0 || needed > length)
        return;
    glFlush();
    if (alignment > 4)
        gl::pixelStorei(GL_PACK_ALIGNMENT, 4);
    gl::readPixels(x, y, width, height, format, type, destination);
    if (alignment > 4)
        gl::pixelStorei(GL_PACK_ALIGNMENT, alignment);
}

std::string WebGLRenderingContext::toDataURL()
{
    ensureCurrent();
    int32_t width = canvasWidth_, height = canvasHeight_;
    if (isAttachedToScreen()) {
        const ScreenMetrics& metrics = screenMetrics();
        width = truncToInt32(float(width) * metrics.canvasToScreenScaleX());
        height = truncToInt32(float(height) * metrics.canvasToScreenScaleY());
    }
    width = std::max(width, 0);
    height = std::max(height, 0);
    std::vector<uint8_t> pixels;
    if (width > 0 && height > 0 && imageSizeAllowed(width, height)) {
        pixels.assign(size_t(width) * size_t(height) * 4, 0);
        readPixelsInto(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data(), pixels.size(), 1);
    } else {
        width = height = 0;
    }
    // GL's rows run bottom up; an image's top down, on the screen and offscreen alike.
    return encodePngDataUrl(pixels.empty() ? nullptr : pixels.data(), width, height, true, canvasWidth_,
                            canvasHeight_);
}

std::string WebGLRenderingContext::toTempFilePathSync(int32_t x, int32_t y, int32_t width, int32_t height,
                                                      int32_t destWidth, int32_t destHeight, bool asJpeg,
                                                      double quality)
{
    ensureCurrent();
    std::string filePath, scriptPath;
    makeTempImagePath(asJpeg ? ".jpg" : ".png", &filePath, &scriptPath);
    if (isAttachedToScreen())
        scaleToScreen(x, y, width, height);
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width > 0 && height > 0 && imageSizeAllowed(width, height)) {
        std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4, 0);
        readPixelsInto(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data(), pixels.size(), 1);
        encodeImageFile(filePath, pixels.data(), width, height, true, destWidth, destHeight, 4, quality, asJpeg);
    }
    return scriptPath;
}

} // namespace tolvan
