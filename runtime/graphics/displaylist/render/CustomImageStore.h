#pragma once
// Compressed images a game hands over ahead of drawing (custom-image bitmap data), kept by id
// until their texture is made. Every mipmap level is uploaded from level 0 down, each from
// its own part of the bytes; data that cannot hold all the levels it claims is refused.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace tolvan {

class CustomImageStore {
public:
    struct Image {
        std::vector<uint8_t> bytes;
        int32_t width = 0;
        int32_t height = 0;
        int32_t mipmaps = 1;
        uint32_t format = 0;
    };

    // The new id (from 1), or -1 for empty data or a size outside 1..16384.
    int32_t add(const uint8_t* data, size_t size, int32_t width, int32_t height, int32_t mipmaps, uint32_t format);
    // Removes and returns the image; none for an unknown id.
    std::optional<Image> take(int32_t id);
    size_t size() const { return images_.size(); }
    void clear() { images_.clear(); }

    // Bytes of each level from level 0. False when the image has several levels and its
    // format is not one whose level sizes are known, the levels go below 1 x 1, or the
    // bytes are too few for them.
    static bool levelSizes(const Image& image, std::vector<size_t>& sizes);
    // A texture of the image on TEXTURE_2D (left bound), or 0 after logging why not; the
    // context must be current. Mipmapped sampling is used only for a complete chain.
    static uint32_t makeTexture(int32_t id, const Image& image);

private:
    std::map<int32_t, Image> images_;
    int32_t nextId_ = 1;
};

} // namespace tolvan
