/*
 * Looks glyphs up by face, index and phase, rasterizing and placing them on a miss. A failed
 * placement only sets a flag, which beginFrame turns into a full reset, so pointers from find last
 * until then.
 */
#include "runtime/graphics/displaylist/render/GlyphAtlas.h"

#include "runtime/graphics/text/FontFace.h"
#include "runtime/graphics/text/TextRasterizer.h"

#include <functional>

namespace tolvan {

size_t GlyphAtlas::KeyHash::operator()(const Key& key) const
{
    const size_t hash = std::hash<const void*>()(key.face);
    // The shift leaves the low four bits to the phase, which is at most 15.
    return hash ^ (std::hash<uint64_t>()(uint64_t(key.glyph) << 4 | uint64_t(key.phase)) + 0x9e3779b97f4a7c15ull +
                   (hash << 6) + (hash >> 2));
}

const GlyphAtlas::Glyph* GlyphAtlas::find(const std::shared_ptr<FontFace>& face, uint32_t glyph, int32_t phaseX,
                                          int32_t phaseY)
{
    if (!face)
        return nullptr;
    // Phases wrap to 0..3 and share one number: 3 and 1 pack to 13.
    const Key key{face.get(), glyph, (phaseX & 3) << 2 | (phaseY & 3)};
    auto found = glyphs_.find(key);
    if (found == glyphs_.end()) {
        const GlyphBitmap bitmap = TextRasterizer::rasterizeGlyph(*face, glyph, phaseX & 3, phaseY & 3);
        Glyph made;
        if (!bitmap.pixels.empty()) {
            made.left = bitmap.left;
            made.top = bitmap.top;
            made.width = bitmap.pixels.width;
            made.height = bitmap.pixels.height;
            made.colour = bitmap.colour;
            made.slot = atlas_.place(made.width, made.height);
            // A glyph larger than the atlas limits doesn't set the flag, since emptying would
            // never make it fit.
            if (made.slot)
                made.slot.upload(made.width, made.height, bitmap.pixels.rgba.data());
            else if (made.width <= TextureAtlas::kMaxWidth && made.height <= TextureAtlas::kMaxHeight)
                full_ = true; // room runs out: start afresh before the next frame
        }
        faces_.try_emplace(face.get(), face);
        // Glyphs without a slot are kept too, so they aren't rasterized again on each lookup.
        found = glyphs_.emplace(key, std::move(made)).first;
    }
    const Glyph& kept = found->second;
    // An inkless glyph such as a space is returned with an empty slot, so null doesn't mean blank.
    return kept.inked() && !kept.slot ? nullptr : &kept;
}

void GlyphAtlas::beginFrame()
{
    if (!full_)
        return;
    full_ = false;
    glyphs_.clear();
    faces_.clear();
    ++generation_;
}

} // namespace tolvan
