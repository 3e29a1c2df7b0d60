#pragma once
// The texture a text or graphics node was rasterised into, kept on the node between frames:
// a slot of the shared atlas when the picture fits one, else a texture of its own. It is
// given back with the node (or when the node drops its drawing, or when its picture draws
// nothing), on the GL thread. Its texels are counted in the page's PictureLedger meanwhile.

#include "runtime/graphics/displaylist/DisplayRect.h"
#include "runtime/graphics/displaylist/RenderCache.h"
#include "runtime/graphics/displaylist/render/TextureAtlas.h"

#include <cstdint>
#include <memory>

namespace tolvan {

class DisplayList;
class PictureLedger;
struct QuadSource;

class NodeTexture : public RenderCache {
public:
    NodeTexture() = default;
    NodeTexture(const NodeTexture&) = delete;
    NodeTexture& operator=(const NodeTexture&) = delete;
    ~NodeTexture() override;

    // Replaces the pixels (RGBA, premultiplied, rows top-down): into a slot of `atlas` when
    // there is one and it has room, else into the node's own texture, made on first use. The
    // picture's texels are counted in `ledger` while the texture holds them.
    void upload(int32_t width, int32_t height, const uint8_t* rgba, TextureAtlas* atlas = nullptr,
                const std::shared_ptr<PictureLedger>& ledger = nullptr);
    // Gives back the slot or the own texture, and their count: the last picture drew nothing.
    void release();
    // Makes the picture a wrapped one: an own texture of width x height texels, its contents
    // undefined, that a picture moving with what shows is written into piece by piece, its
    // texels addressed modulo the texture's size (sampled with repeat), so that what it held
    // stays where it was written and only texels newly shown are drawn. Counted in `ledger`
    // as all of its texels. The texture is kept when it already has that size.
    void makeWrapped(int32_t width, int32_t height, const std::shared_ptr<PictureLedger>& ledger);
    // Writes w x h texels (RGBA, premultiplied, rows top-down) at (x, y) of the wrapped
    // texture; the block does not pass its edge.
    void writeWrapped(int32_t x, int32_t y, int32_t w, int32_t h, const uint8_t* rgba);
    bool wrapped() const { return wrapped_; }
    int32_t textureWidth() const { return ownWidth_; }
    int32_t textureHeight() const { return ownHeight_; }
    // The texels this texture holds and counts.
    uint64_t texels() const { return counted_; }

    // The texture the picture is in, 0 before the first upload.
    uint32_t texture() const { return slot_ ? slot_.texture() : own_; }
    // Points the quad's source at the picture: its rectangle in texture pixels and the
    // texture's size.
    void mapSource(QuadSource& quad) const;

    // The texture a drawText or drawGraphics command draws for `nodeId` (a sprite draws its own
    // graphics node), 0 when there is none to draw; an id that names no node is logged.
    static uint32_t drawable(const DisplayList& list, int32_t nodeId, bool text);

    int32_t width = 0;
    int32_t height = 0;
    // Cleared when the last rasterisation drew nothing: the old pixels must not show.
    bool valid = false;
    // What of the node the picture holds, in node units: its bounds, or of a drawing larger
    // than the target shows, the part in view and what the picture's size left room for.
    DisplayRect area;
    // Of a wrapped picture: the texel of its texture that the top-left of `area` is in (the
    // picture's width x height texels run on from there, wrapping at the texture's edges),
    // and the texels it holds, counted from the node's top-left at `perUnitX` x `perUnitY`
    // texels per unit: left and top included, right and bottom not; one texel around `area`
    // where the node goes on, so that filtering at its edges reads what lies beyond.
    int32_t originX = 0;
    int32_t originY = 0;
    struct Held {
        int64_t left = 0;
        int64_t top = 0;
        int64_t right = 0;
        int64_t bottom = 0;
        double perUnitX = 0;
        double perUnitY = 0;
        bool empty() const { return right <= left || bottom <= top; }
    };
    Held held;

private:
    void uploadOwn(int32_t width, int32_t height, const uint8_t* rgba);
    void count(const std::shared_ptr<PictureLedger>& ledger, uint64_t texels);

    TextureAtlas::Slot slot_;
    uint32_t own_ = 0;
    int32_t ownWidth_ = 0;
    int32_t ownHeight_ = 0;
    bool wrapped_ = false;
    std::shared_ptr<PictureLedger> ledger_;
    uint64_t counted_ = 0;
};

} // namespace tolvan
