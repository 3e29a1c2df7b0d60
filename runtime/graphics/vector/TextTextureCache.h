#pragma once
// The textures of recently drawn texts, one per face, text, colour and fill/outline, so that a
// text drawn again in the next frames is neither rasterized nor uploaded again. Re-uploading one
// shared texture made every text draw wait for the draws queued before it. Draws recorded with
// a texture share it, so that evicting it before they are drawn deletes nothing in use.
// Main (GL) thread; the GL context of the textures must be current.

#include "runtime/graphics/vector/TextTexture.h"

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tolvan {

class FontFace;

class TextTextureCache {
public:
    TextTextureCache() = default;
    ~TextTextureCache();
    TextTextureCache(const TextTextureCache&) = delete;
    TextTextureCache& operator=(const TextTextureCache&) = delete;

    // The part of a whole bitmap of the given size that can show, with its resolution; an
    // empty window when none of it shows.
    using VisibleWindow = std::function<TextWindow(double fullWidth, double fullHeight)>;

    // The texture of the text, rasterized and uploaded on a miss; null when the text has no
    // pixels. A text whose whole bitmap is beyond maxSide or the byte budget is drawn only in
    // the window `visible` gives, into a texture of that draw's own, never cached.
    std::shared_ptr<const TextTexture> find(const std::shared_ptr<FontFace>& face, std::string_view text,
                                            uint32_t rgb, bool stroke, int32_t maxSide,
                                            const VisibleWindow& visible = {});
    // Drops every texture; one a recorded draw still holds goes when that draw is done.
    void clear();

private:
    struct Key {
        const FontFace* face = nullptr;
        std::string text;
        uint32_t rgb = 0;
        bool stroke = false;
        bool operator==(const Key& other) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& key) const;
    };
    struct Slot {
        Key key;
        std::shared_ptr<FontFace> face; // keeps the face's address from being reused
        std::shared_ptr<const TextTexture> texture;
        int64_t bytes = 0;
    };
    using Slots = std::list<Slot>; // most recently used first

    void evict();

    Slots slots_;
    std::unordered_map<Key, Slots::iterator, KeyHash> index_;
    int64_t bytes_ = 0;
};

} // namespace tolvan
