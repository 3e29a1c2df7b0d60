#pragma once
// The glyphs text nodes are drawn from. A glyph is kept per face (one font file at one size in
// texture pixels, bold, italic, emboldened or not), glyph index and quarter-pixel pen phase:
// drawn by the text rasterizer and uploaded once, when first asked for, onto pages of an atlas
// of its own. A coverage glyph is white and takes the text's colour when drawn; a colour glyph
// (an emoji) keeps its own. A glyph that finds no room gets none, so its text must be drawn
// some other way; a full atlas is emptied before the next frame (beginFrame) rather than
// mid-frame, while queued draws still read its pages. GL thread only, with the context current.

#include "runtime/graphics/displaylist/render/TextureAtlas.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>

namespace tolvan {

class FontFace;

class GlyphAtlas {
public:
    struct Glyph {
        TextureAtlas::Slot slot; // empty for a glyph without ink, or one without room
        int32_t left = 0;        // the ink's top-left from the pen's pixel
        int32_t top = 0;
        int32_t width = 0;
        int32_t height = 0;
        bool colour = false;
        bool inked() const { return width > 0 && height > 0; }
    };

    GlyphAtlas() = default;
    GlyphAtlas(const GlyphAtlas&) = delete;
    GlyphAtlas& operator=(const GlyphAtlas&) = delete;

    // The glyph, drawn and placed on first use; null for one with ink but no place.
    const Glyph* find(const std::shared_ptr<FontFace>& face, uint32_t glyph, int32_t phaseX, int32_t phaseY);
    // Empties the atlas when a glyph found no room since the last call.
    void beginFrame();
    // Changes whenever glyphs are dropped: places looked up before are stale then.
    uint64_t generation() const { return generation_; }
    size_t glyphCount() const { return glyphs_.size(); }

private:
    struct Key {
        const FontFace* face = nullptr;
        uint32_t glyph = 0;
        int32_t phase = 0;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& key) const;
    };

    // Faces of the kept glyphs: keeps their addresses from being reused by other faces.
    std::unordered_map<const FontFace*, std::shared_ptr<FontFace>> faces_;
    std::unordered_map<Key, Glyph, KeyHash> glyphs_;
    TextureAtlas atlas_;
    bool full_ = false;
    uint64_t generation_ = 1;
};

} // namespace tolvan
