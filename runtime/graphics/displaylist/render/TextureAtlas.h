#pragma once
// Shared textures that many small pictures (the texts and vector drawings of nodes) are
// packed into, so that their quads draw from one texture and join into one draw call instead
// of binding a texture each. Each picture keeps a slot: its place on a page, with a
// transparent border so that linear filtering never reaches a neighbour. A slot is given back
// when it goes; a page lives while the atlas or any of its slots does. GL thread only, with
// the context that made the pages current.

#include "runtime/graphics/displaylist/render/ShelfPacker.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace tolvan {

class TextureAtlas {
public:
    static constexpr int32_t kPageSide = 1024;
    static constexpr int32_t kMaxPages = 4;
    // Larger pictures keep a texture of their own: they would crowd out the small ones.
    static constexpr int32_t kMaxWidth = 512;
    static constexpr int32_t kMaxHeight = 128;

    class Page;

    // A picture's place on a page; empty when the atlas had none to give.
    class Slot {
    public:
        Slot() = default;
        Slot(std::shared_ptr<Page> page, const ShelfPacker::Rect& rect);
        Slot(Slot&& other) noexcept;
        Slot& operator=(Slot&& other) noexcept;
        Slot(const Slot&) = delete;
        Slot& operator=(const Slot&) = delete;
        ~Slot();

        explicit operator bool() const { return page_ != nullptr; }
        // Whether a picture of width x height fits inside, border included.
        bool fits(int32_t width, int32_t height) const;
        // Replaces the picture (premultiplied RGBA rows, top-down) with its border cleared.
        void upload(int32_t width, int32_t height, const uint8_t* rgba);
        uint32_t texture() const;
        // The picture's top-left in page pixels.
        int32_t x() const { return rect_.x + 1; }
        int32_t y() const { return rect_.y + 1; }
        const ShelfPacker::Rect& rect() const { return rect_; }

    private:
        std::shared_ptr<Page> page_;
        ShelfPacker::Rect rect_;
    };

    TextureAtlas() = default;
    TextureAtlas(const TextureAtlas&) = delete;
    TextureAtlas& operator=(const TextureAtlas&) = delete;
    ~TextureAtlas();

    // A slot for a width x height picture; empty for a picture too large for the atlas or
    // when every page is full.
    Slot place(int32_t width, int32_t height);
    size_t pageCount() const { return pages_.size(); }

private:
    std::vector<std::shared_ptr<Page>> pages_;
};

} // namespace tolvan
