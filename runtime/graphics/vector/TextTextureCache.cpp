#include "runtime/graphics/vector/TextTextureCache.h"

#include "runtime/graphics/gl/GLCalls.h"
#include "runtime/graphics/text/TextRasterizer.h"

#include <epoxy/gl.h>

#include <functional>

namespace tolvan {

namespace {

// Enough for a game's labels and scores; a text of changing content ages out.
constexpr size_t kMaxEntries = 256;
constexpr int64_t kMaxBytes = 16 << 20;

} // namespace

size_t TextTextureCache::KeyHash::operator()(const Key& key) const
{
    size_t hash = std::hash<std::string>()(key.text);
    hash ^= std::hash<const void*>()(key.face) + 0x9e3779b97f4a7c15ull + (hash << 6) + (hash >> 2);
    hash ^= std::hash<uint32_t>()(key.rgb * 2u + (key.stroke ? 1u : 0u)) + 0x9e3779b97f4a7c15ull + (hash << 6) +
            (hash >> 2);
    return hash;
}

TextTextureCache::~TextTextureCache() { clear(); }

void TextTextureCache::clear()
{
    slots_.clear();
    index_.clear();
    bytes_ = 0;
}

namespace {

uint32_t upload(const TextBitmap& bitmap)
{
    const uint32_t name = gl::genTextures();
    gl::bindTexture(GL_TEXTURE_2D, name);
    gl::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl::pixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl::texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, bitmap.width, bitmap.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                   bitmap.rgba.data());
    gl::pixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl::bindTexture(GL_TEXTURE_2D, 0);
    return name;
}

} // namespace

std::shared_ptr<const TextTexture> TextTextureCache::find(const std::shared_ptr<FontFace>& face, std::string_view text,
                                                          uint32_t rgb, bool stroke, int32_t maxSide,
                                                          const VisibleWindow& visible)
{
    Key key{face.get(), std::string(text), rgb, stroke};
    if (auto found = index_.find(key); found != index_.end()) {
        slots_.splice(slots_.begin(), slots_, found->second);
        return found->second->texture;
    }
    double fullWidth = 0, fullHeight = 0;
    if (!TextRasterizer::measure(face, text, fullWidth, fullHeight))
        return nullptr;
    const bool whole = fullWidth <= double(maxSide) && fullHeight <= double(maxSide) &&
                       fullWidth * fullHeight * 4 <= TextRasterizer::kMaxBitmapBytes;
    if (!whole) {
        // Only what can show, at most the budget: this draw's own texture.
        const TextWindow window = visible ? visible(fullWidth, fullHeight) : TextWindow {};
        const TextBitmap bitmap = TextRasterizer::rasterize(face, text, rgb, stroke, window);
        if (bitmap.empty() || bitmap.width > maxSide || bitmap.height > maxSide)
            return nullptr;
        return std::make_shared<const TextTexture>(upload(bitmap), bitmap.width, bitmap.height, fullWidth,
                                                   fullHeight, window);
    }
    const TextBitmap bitmap = TextRasterizer::rasterize(face, text, rgb, stroke, maxSide);
    if (bitmap.empty())
        return nullptr;
    Slot slot;
    slot.face = face;
    slot.texture = std::make_shared<const TextTexture>(upload(bitmap), bitmap.width, bitmap.height);
    slot.bytes = int64_t(bitmap.rgba.size());
    slot.key = key;
    bytes_ += slot.bytes;
    slots_.push_front(std::move(slot));
    index_.emplace(std::move(key), slots_.begin());
    std::shared_ptr<const TextTexture> texture = slots_.front().texture;
    evict();
    return texture;
}

void TextTextureCache::evict()
{
    // The newest entry always stays, however large.
    while (slots_.size() > 1 && (slots_.size() > kMaxEntries || bytes_ > kMaxBytes)) {
        const Slot& last = slots_.back();
        bytes_ -= last.bytes;
        index_.erase(last.key);
        slots_.pop_back();
    }
}

} // namespace tolvan
