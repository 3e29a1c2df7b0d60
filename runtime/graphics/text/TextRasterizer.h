#pragma once
// Draws a whole text into one bitmap: the line's advance wide and its line height tall (plus
// the outline width), baseline at the ascent, filled or stroked with round caps and joins.
// Also draws single glyphs, with the same font set-up, for caches that place glyphs
// themselves.

#include "runtime/graphics/text/GlyphBitmap.h"
#include "runtime/graphics/text/TextBitmap.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace tolvan {

class FontFace;

class TextRasterizer {
public:
    // rgb is 0x00RRGGBB. Each side is clamped to maxSide (the GL texture limit); a text whose
    // bitmap would be under one pixel gives an empty bitmap.
    static TextBitmap rasterize(const std::shared_ptr<FontFace>& face, std::string_view text, uint32_t rgb,
                                bool stroke, int32_t maxSide);

    // Glyph `glyph` of `face` filled in white with its pen at (phaseX, phaseY) quarters of a
    // pixel right of and below a pixel corner. A glyph placed at that corner plus
    // (left, top) covers the pixels a whole-text bitmap would give it there.
    static GlyphBitmap rasterizeGlyph(const FontFace& face, uint32_t glyph, int32_t phaseX, int32_t phaseY);
};

} // namespace tolvan
