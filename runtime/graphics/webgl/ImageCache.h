#pragma once
// The texture residency cache: it knows every texture scripts made through WebGL and where the
// image-file ones came from. When memory runs low it swaps the image-file textures that were
// not drawn since their upload for 1 x 1 placeholders, and rebuilds them from their files,
// a few each frame, once memory is back or a draw needs them. It is also the path by which
// WebGL uploads an Image. Owned by the runtime context; main thread only.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace tolvan {

class Image;
class WebGLTexture;

class ImageCache {
public:
    // A restore pass stops once it has spent this long.
    static constexpr double kRestoreBudgetMillis = 15.0;

    ImageCache();
    ~ImageCache();
    ImageCache(const ImageCache&) = delete;
    ImageCache& operator=(const ImageCache&) = delete;

    void addTexture(WebGLTexture* record);
    void setCurrent(WebGLTexture* record);
    // Decodes the image into the current texture and records where it came from.
    void uploadImage(uint32_t target, int32_t level, int32_t internalFormat, uint32_t type, Image* image,
                     bool premultiply, bool flipY);
    // glTexImage2D of tightly packed pixels, whatever unpack alignment is in force; without
    // pixels the storage is filled with zeros (when its size is one GL can make).
    static void uploadPixels(uint32_t target, int32_t level, int32_t internalFormat, int32_t width, int32_t height,
                      int32_t border, uint32_t format, uint32_t type, const void* pixels);
    // Marks the current texture as used, queueing it when it is not resident: every draw
    // calls it first, so textures drawn come back too.
    void touchCurrent();
    void removeTexture(WebGLTexture* record);
    // Once per frame with the platform's low-memory state.
    void setLowMemory(bool flag);

    WebGLTexture* current() const { return current_; }
    bool lowMemory() const { return lowMemory_; }
    size_t restoreQueueSize() const { return restoreQueue_.size(); }
    const std::vector<WebGLTexture*>& records() const { return records_; }

private:
    void enqueue(WebGLTexture* record);
    void evictionScan();
    void memoryBack();
    void restorePass();
    static void uploadPlaceholder(WebGLTexture* record);

    WebGLTexture* current_ = nullptr;
    std::vector<WebGLTexture*> records_;
    std::deque<WebGLTexture*> restoreQueue_;
    int32_t stamp_ = 1;
    bool lowMemory_ = false;
};

} // namespace tolvan
