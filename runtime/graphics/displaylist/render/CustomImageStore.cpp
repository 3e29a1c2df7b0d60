#include "runtime/graphics/displaylist/render/CustomImageStore.h"

#include "base/RuntimeLog.h"
#include "runtime/graphics/gl/GLCalls.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <bit>

namespace tolvan {

namespace {

constexpr int32_t kMaxSide = 16384;

// Block-compressed formats by GL enum: block size in pixels, bytes per block, and the fewest
// blocks a level takes on each side.
struct BlockFormat {
    uint32_t format;
    int32_t blockWidth;
    int32_t blockHeight;
    int32_t blockBytes;
    int32_t minBlocks;
};

constexpr BlockFormat kBlockFormats[] = {
    {0x8D64, 4, 4, 8, 1},  // ETC1 RGB8
    {0x9270, 4, 4, 8, 1},  // EAC R11
    {0x9271, 4, 4, 8, 1},  // EAC signed R11
    {0x9272, 4, 4, 16, 1}, // EAC RG11
    {0x9273, 4, 4, 16, 1}, // EAC signed RG11
    {0x9274, 4, 4, 8, 1},  // ETC2 RGB8
    {0x9275, 4, 4, 8, 1},  // ETC2 sRGB8
    {0x9276, 4, 4, 8, 1},  // ETC2 RGB8 punch-through alpha
    {0x9277, 4, 4, 8, 1},  // ETC2 sRGB8 punch-through alpha
    {0x9278, 4, 4, 16, 1}, // ETC2 RGBA8
    {0x9279, 4, 4, 16, 1}, // ETC2 sRGB8 alpha8
    {0x83F0, 4, 4, 8, 1},  // S3TC DXT1 RGB
    {0x83F1, 4, 4, 8, 1},  // S3TC DXT1 RGBA
    {0x83F2, 4, 4, 16, 1}, // S3TC DXT3
    {0x83F3, 4, 4, 16, 1}, // S3TC DXT5
    {0x8C00, 4, 4, 8, 2},  // PVRTC RGB 4 bpp
    {0x8C01, 8, 4, 8, 2},  // PVRTC RGB 2 bpp
    {0x8C02, 4, 4, 8, 2},  // PVRTC RGBA 4 bpp
    {0x8C03, 8, 4, 8, 2},  // PVRTC RGBA 2 bpp
};

const BlockFormat* blockFormat(uint32_t format)
{
    for (const BlockFormat& row : kBlockFormats) {
        if (row.format == format)
            return &row;
    }
    return nullptr;
}

int32_t levelSide(int32_t side, int32_t level) { return std::max(side >> level, 1); }

} // namespace

int32_t CustomImageStore::add(const uint8_t* data, size_t size, int32_t width, int32_t height, int32_t mipmaps,
                              uint32_t format)
{
    if (!data || size == 0 || width < 1 || height < 1 || width > kMaxSide || height > kMaxSide)
        return -1;
    const int32_t id = nextId_++;
    images_[id] = Image{std::vector<uint8_t>(data, data + size), width, height, std::max(mipmaps, 1), format};
    return id;
}

std::optional<CustomImageStore::Image> CustomImageStore::take(int32_t id)
{
    auto found = images_.find(id);
    if (found == images_.end())
        return std::nullopt;
    Image image = std::move(found->second);
    images_.erase(found);
    return image;
}

bool CustomImageStore::levelSizes(const Image& image, std::vector<size_t>& sizes)
{
    sizes.clear();
    if (image.mipmaps <= 1) {
        sizes.push_back(image.bytes.size());
        return true;
    }
    const BlockFormat* block = blockFormat(image.format);
    const int32_t chain = std::bit_width(uint32_t(std::max(image.width, image.height)));
    if (!block || image.mipmaps > chain)
        return false;
    size_t total = 0;
    for (int32_t level = 0; level < image.mipmaps; ++level) {
        const int64_t across = std::max<int64_t>((levelSide(image.width, level) + block->blockWidth - 1) / block->blockWidth,
                                                 block->minBlocks);
        const int64_t down = std::max<int64_t>((levelSide(image.height, level) + block->blockHeight - 1) / block->blockHeight,
                                               block->minBlocks);
        sizes.push_back(size_t(across * down * block->blockBytes));
        total += sizes.back();
    }
    return total <= image.bytes.size();
}

uint32_t CustomImageStore::makeTexture(int32_t id, const Image& image)
{
    std::vector<size_t> sizes;
    if (!levelSizes(image, sizes)) {
        runtimeLog(LogLevel::Error, "custom image %d refused: %d mipmap levels of %dx%d in format 0x%x need more than its %zu bytes",
                   id, image.mipmaps, image.width, image.height, image.format, image.bytes.size());
        return 0;
    }
    const bool fullChain = image.mipmaps == int32_t(std::bit_width(uint32_t(std::max(image.width, image.height))));
    // Errors left by earlier calls must not be taken for the upload's.
    for (int i = 0; i < 16 && gl::getError() != GL_NO_ERROR; ++i) {
    }
    const uint32_t texture = gl::genTextures();
    gl::bindTexture(GL_TEXTURE_2D, texture);
    gl::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, fullChain ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    gl::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    size_t offset = 0;
    for (int32_t level = 0; level < int32_t(sizes.size()); ++level) {
        glCompressedTexImage2D(GL_TEXTURE_2D, level, image.format, levelSide(image.width, level),
                               levelSide(image.height, level), 0, GLsizei(sizes[size_t(level)]), image.bytes.data() + offset);
        offset += sizes[size_t(level)];
    }
    if (const uint32_t error = gl::getError(); error != GL_NO_ERROR) {
        runtimeLog(LogLevel::Error, "custom image %d refused: GL error 0x%x uploading format 0x%x", id, error, image.format);
        gl::deleteTextures(texture);
        return 0;
    }
    return texture;
}

} // namespace tolvan
