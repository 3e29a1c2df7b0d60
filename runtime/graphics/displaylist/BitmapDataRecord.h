#pragma once
// A texture source that nodes draw from: an image, a render buffer or a custom image, named
// by id. The renderer makes its texture on first use and keeps it here.

#include <cstdint>
#include <memory>
#include <set>

namespace tolvan {

class BitmapDataLink;
class BitmapTexture;
class DisplayObjectOwner;

class BitmapDataRecord {
public:
    enum SourceKind { Image = 0, RenderBuffer = 1, CustomImage = 2, None = 3 };

    BitmapDataRecord();
    BitmapDataRecord(const BitmapDataRecord&) = delete;
    BitmapDataRecord& operator=(const BitmapDataRecord&) = delete;
    // Clears every user's link and the owner's.
    ~BitmapDataRecord();

    // Kind -1 means none. A different source drops the texture made from the old one.
    void setSource(int32_t kind, int32_t value);
    // The texture to draw with, or none when the renderer has to make it (first use, new
    // source, or a texture made before its pixels arrived).
    std::shared_ptr<BitmapTexture> texture();
    void setTexture(std::shared_ptr<BitmapTexture> made) { texture_ = std::move(made); }

    uint32_t id = 0;
    DisplayObjectOwner* owner = nullptr;
    int32_t sourceKind = None;
    int32_t sourceValue = -1;
    const std::set<BitmapDataLink*>& users() const { return users_; }

private:
    friend class BitmapDataLink;
    std::shared_ptr<BitmapTexture> texture_;
    std::set<BitmapDataLink*> users_;
};

} // namespace tolvan
