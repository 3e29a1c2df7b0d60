#include "runtime/graphics/webgl/ImageCache.h"

#include "base/RuntimeLog.h"
#include "runtime/graphics/gl/GLCalls.h"
#include "runtime/graphics/gl/GLContext.h"
#include "runtime/graphics/gl/GraphicsEnvironment.h"
#include "runtime/graphics/image/Image.h"
#include "runtime/graphics/image/ImageCodec.h"
#include "runtime/graphics/webgl/WebGLRenderingContext.h"
#include "runtime/graphics/webgl/WebGLTexture.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace tolvan {
namespace {

double millisSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

ImageCache::ImageCache() = default;

ImageCache::~ImageCache() = default;

void ImageCache::addTexture(WebGLTexture* record)
{
    if (record && std::find(records_.begin(), records_.end(), record) == records_.end())
        records_.push_back(record);
}

void ImageCache::setCurrent(WebGLTexture* record) { current_ = record; }

void ImageCache::uploadPixels(uint32_t target, int32_t level, int32_t internalFormat, int32_t width, int32_t height,
                              int32_t border, uint32_t format, uint32_t type, const void* pixels)
{
    const GLContextBase* screen = graphicsEnvironment().screen;
    const int32_t limit = screen ? screen->maxTextureSize : 0;
    if (limit > 0 && (width > limit || height > limit))
        runtimeLog(LogLevel::Warning, "The size of textrue(%d,%d) exceeds the limitted size(%d) of this device.",
                   width, height, limit);
    WebGLRenderingContext::storageChanged();
    // WebGL 1.0 section 4.1: storage made without data holds zeros, never what the memory held
    // before (another texture's pixels, another process's).
    PixelBuffer zeros;
    if (!pixels && limit > 0 && width > 0 && height > 0 && width <= limit && height <= limit) {
        const uint64_t bytes = WebGLRenderingContext::imageByteSize(width, height, format, type, 1);
        if (bytes > 0)
            zeros.reset(static_cast<uint8_t*>(calloc(size_t(bytes), 1)));
        pixels = zeros.get();
    }
    // Decoded rows are tightly packed: any other alignment in force would make GL read past
    // their end.
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    if (pixels && alignment != 1) {
        gl::pixelStorei(GL_UNPACK_ALIGNMENT, 1);
        gl::texImage2D(target, level, internalFormat, width, height, border, format, type, pixels);
        gl::pixelStorei(GL_UNPACK_ALIGNMENT, alignment);
        return;
    }
    gl::texImage2D(target, level, internalFormat, width, height, border, format, type, pixels);
}

void ImageCache::uploadPlaceholder(WebGLTexture* record)
{
    static const uint8_t zeros[16] = {};
    uploadPixels(GL_TEXTURE_2D, 0, record->internalFormat, 1, 1, 0, uint32_t(record->internalFormat), record->type,
                 zeros);
}

void ImageCache::uploadImage(uint32_t target, int32_t level, int32_t internalFormat, uint32_t type, Image* image,
                             bool premultiply, bool flipY)
{
    WebGLTexture* record = current_;
    if (!record || !image)
        return;
    record->target = target;
    record->level = level;
    record->internalFormat = internalFormat;
    record->width = image->width;
    record->height = image->height;
    record->type = type;
    record->premultiply = premultiply;
    record->flipY = flipY;
    record->stamp = 0;
    record->queued = false;
    record->evicted = false;
    record->placeholder = false;
    record->sourcePath.clear();
    record->hasSource = false;

    const int32_t components = componentsOfFormat(uint32_t(internalFormat));
    int32_t width = 0, height = 0;
    PixelBuffer pixels;
    if (image->sourceKind == Image::SourcePath) {
        record->sourcePath = image->sourcePath;
        record->hasSource = !record->sourcePath.empty();
        pixels = decodeImageFile(image->sourcePath, &width, &height, type, components, premultiply, flipY);
    } else if (image->sourceKind == Image::SourceMemory) {
        pixels = decodeImageMemory(image->encoded.data(), image->encoded.size(), &width, &height, type, components,
                                   premultiply, flipY);
    }
    if (!pixels) {
        // GL still gets a texture of the image's size, without contents.
        if (imageSizeAllowed(image->width, image->height))
            uploadPixels(target, level, internalFormat, image->width, image->height, 0, uint32_t(internalFormat),
                         type, nullptr);
        return;
    }
    // The pixels' own size, not the header's: the two differ when the file changed meanwhile.
    record->width = width;
    record->height = height;
    uploadPixels(target, level, internalFormat, width, height, 0, uint32_t(internalFormat), type, pixels.get());
    if (image->sourceKind == Image::SourcePath && gl::getError() == GL_OUT_OF_MEMORY) {
        uploadPlaceholder(record);
        record->stamp = stamp_;
        record->evicted = false;
        record->placeholder = true;
    }
}

void ImageCache::touchCurrent()
{
    WebGLTexture* record = current_;
    if (!record)
        return;
    if (record->evicted || record->placeholder) {
        record->evicted = false;
        enqueue(record);
    }
    record->stamp = stamp_;
}

void ImageCache::enqueue(WebGLTexture* record)
{
    if (record->queued)
        return;
    record->queued = true;
    restoreQueue_.push_back(record);
}

void ImageCache::removeTexture(WebGLTexture* record)
{
    records_.erase(std::remove(records_.begin(), records_.end(), record), records_.end());
    restoreQueue_.erase(std::remove(restoreQueue_.begin(), restoreQueue_.end(), record), restoreQueue_.end());
    if (current_ == record)
        current_ = nullptr;
}

void ImageCache::setLowMemory(bool flag)
{
    if (flag != lowMemory_) {
        lowMemory_ = flag;
        if (flag) {
            evictionScan();
            restorePass();
            return;
        }
        memoryBack();
    }
    // While memory is fine, what waits for a restore comes back a few textures per frame.
    if (!lowMemory_ && !restoreQueue_.empty())
        restorePass();
}

void ImageCache::evictionScan()
{
    for (WebGLTexture* record : records_) {
        if (!record->hasSource)
            continue;
        if (!record->evicted && record->stamp != stamp_) {
            record->evicted = true;
            enqueue(record);
        } else if (record->placeholder && record->stamp == stamp_) {
            enqueue(record);
        }
    }
}

void ImageCache::memoryBack()
{
    for (WebGLTexture* record : records_) {
        if (!record->hasSource)
            continue;
        // Chosen but not yet replaced: it still holds its image.
        record->evicted = false;
        if (record->placeholder)
            enqueue(record);
    }
}

void ImageCache::restorePass()
{
    if (restoreQueue_.empty())
        return;
    GLContextBase* previous = currentGLContext();
    GLContextBase* screen = graphicsEnvironment().screen;
    GLContextBase* work = screen ? screen : previous;
    if (!work)
        return;
    work->makeContextCurrent();
    const auto start = std::chrono::steady_clock::now();
    while (!restoreQueue_.empty()) {
        WebGLTexture* record = restoreQueue_.front();
        if (record->evicted == record->placeholder) {
            record->queued = false;
            restoreQueue_.pop_front();
            continue;
        }
        if (record->evicted) {
            gl::bindTexture(GL_TEXTURE_2D, record->name);
            uploadPlaceholder(record);
            record->placeholder = true;
        } else {
            int32_t width = 0, height = 0;
            const int32_t components = componentsOfFormat(uint32_t(record->internalFormat));
            PixelBuffer pixels = decodeImageFile(record->sourcePath, &width, &height, record->type, components,
                                                 record->premultiply, record->flipY);
            gl::bindTexture(GL_TEXTURE_2D, record->name);
            if (!pixels) {
                // The file is gone: nothing to rebuild from, and no point trying again.
                runtimeLog(LogLevel::Warning, "restore failed %s", record->sourcePath.c_str());
                record->hasSource = false;
                record->placeholder = false;
            } else {
                uploadPixels(GL_TEXTURE_2D, record->level, record->internalFormat, width, height, 0,
                             uint32_t(record->internalFormat), record->type, pixels.get());
                if (gl::getError() == GL_OUT_OF_MEMORY) {
                    runtimeLog(LogLevel::Warning, "restore  still out of memory %s", record->sourcePath.c_str());
                    uploadPlaceholder(record);
                    record->evicted = false;
                } else {
                    record->placeholder = false;
                    record->width = width;
                    record->height = height;
                }
            }
        }
        record->queued = false;
        restoreQueue_.pop_front();
        if (millisSince(start) > kRestoreBudgetMillis)
            break;
    }
    // The screen's own binding of the active unit, as its cache knows it.
    GLStateCache& cache = work->stateCache();
    auto* bound = static_cast<WebGLTexture*>(cache.heldTexture(int(cache.activeUnit), GLStateCache::Slot2D));
    gl::bindTexture(GL_TEXTURE_2D, bound ? bound->name : 0);
    if (previous && previous != work)
        previous->makeContextCurrent();
}

} // namespace tolvan
