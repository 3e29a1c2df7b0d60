/*
 * Packs small RGBA pictures into shared square textures. place() reserves room on the first page
 * that has it and opens a new page only when none has, up to a limit. The Slot it returns owns
 * that room, takes pictures through upload() and gives the room back when destroyed or assigned
 * over. A slot also shares ownership of its page, so the texture outlives the atlas while a slot
 * still uses it.
 */
#include "runtime/graphics/displaylist/render/TextureAtlas.h"

#include "runtime/graphics/gl/GLCalls.h"

#include <epoxy/gl.h>

#include <cstring>

namespace tolvan {

// One texture of kPageSide squared and the packer that hands out its rectangles.
class TextureAtlas::Page {
public:
    Page() : packer(kPageSide, kPageSide), name(gl::genTextures())
    {
        gl::bindTexture(GL_TEXTURE_2D, name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kPageSide, kPageSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    }
    Page(const Page&) = delete;
    Page& operator=(const Page&) = delete;
    ~Page() { gl::deleteTextures(name); }

    ShelfPacker packer;
    const uint32_t name;
};

TextureAtlas::Slot::Slot(std::shared_ptr<Page> page, const ShelfPacker::Rect& rect) : page_(std::move(page)), rect_(rect) {}

// Moving empties other.page_, so the rectangle is released once, by the new owner.
TextureAtlas::Slot::Slot(Slot&& other) noexcept : page_(std::move(other.page_)), rect_(other.rect_) {}

TextureAtlas::Slot& TextureAtlas::Slot::operator=(Slot&& other) noexcept
{
    if (this != &other) {
        if (page_)
            page_->packer.release(rect_);
        page_ = std::move(other.page_);
        rect_ = other.rect_;
    }
    return *this;
}

TextureAtlas::Slot::~Slot()
{
    if (page_)
        page_->packer.release(rect_);
}

bool TextureAtlas::Slot::fits(int32_t width, int32_t height) const
{
    // The 2 is the frame of one pixel on each side. A 20 x 20 picture asks for 22 x 22, which the
    // packer rounds up to 32 x 24, so a later picture of 30 x 22 still fits.
    return page_ && width + 2 <= rect_.width && height + 2 <= rect_.height;
}

uint32_t TextureAtlas::Slot::texture() const { return page_ ? page_->name : 0; }

void TextureAtlas::Slot::upload(int32_t width, int32_t height, const uint8_t* rgba)
{
    if (!fits(width, height) || width <= 0 || height <= 0)
        return;
    // The picture with a one-pixel transparent frame: whatever the slot held before, the
    // texels next to the picture are clear.
    const int32_t w = width + 2, h = height + 2;
    std::vector<uint8_t> framed(size_t(w) * size_t(h) * 4);
    // Each row is shifted one down and one right: for a 2 x 1 picture in its 4 x 3 frame, row 0
    // starts at byte (1 * 4 + 1) * 4 = 20.
    for (int32_t row = 0; row < height; ++row)
        std::memcpy(&framed[(size_t(row + 1) * size_t(w) + 1) * 4], rgba + size_t(row) * size_t(width) * 4, size_t(width) * 4);
    gl::bindTexture(GL_TEXTURE_2D, page_->name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, rect_.x, rect_.y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, framed.data());
}

TextureAtlas::~TextureAtlas() = default;

TextureAtlas::Slot TextureAtlas::place(int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0 || width > kMaxWidth || height > kMaxHeight)
        return {};
    for (const auto& page : pages_) {
        if (auto rect = page->packer.allocate(width + 2, height + 2))
            return Slot(page, *rect);
    }
    // An empty slot tells the caller that there was no room; its texture() is 0 and upload() does
    // nothing.
    if (int32_t(pages_.size()) >= kMaxPages)
        return {};
    pages_.push_back(std::make_shared<Page>());
    if (auto rect = pages_.back()->packer.allocate(width + 2, height + 2))
        return Slot(pages_.back(), *rect);
    return {};
}

} // namespace tolvan
