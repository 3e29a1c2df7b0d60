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

// The part of a text's whole bitmap to draw, in that bitmap's pixels, drawn at `resolution`
// bitmap pixels to one of the whole (1, or less for a part too large for the byte budget).
struct TextWindow {
    double left = 0, top = 0, width = 0, height = 0;
    double resolution = 1;
};

class TextRasterizer {
public:
    // The most bytes one text bitmap takes: a huge font or scale draws only what can show,
    // and coarser where even that is more.
    static constexpr double kMaxBitmapBytes = 16 << 20;

    // rgb is 0x00RRGGBB. Each side is clamped to maxSide (the GL texture limit), and the
    // width further to the byte budget; a text whose bitmap would be under one pixel gives an
    // empty bitmap.
    static TextBitmap rasterize(const std::shared_ptr<FontFace>& face, std::string_view text, uint32_t rgb,
                                bool stroke, int32_t maxSide);
    // The size of the text's whole bitmap, unclamped: its advance and line height, plus the
    // outline width. False when it has no pixels.
    static bool measure(const std::shared_ptr<FontFace>& face, std::string_view text, double& width, double& height);
    // The window of the whole bitmap alone, ceil(width x resolution) by ceil(height x
    // resolution) pixels. Empty when the window is.
    static TextBitmap rasterize(const std::shared_ptr<FontFace>& face, std::string_view text, uint32_t rgb,
                                bool stroke, const TextWindow& window);

    // Glyph `glyph` of `face` filled in white with its pen at (phaseX, phaseY) quarters of a
    // pixel right of and below a pixel corner. A glyph placed at that corner plus
    // (left, top) covers the pixels a whole-text bitmap would give it there.
    static GlyphBitmap rasterizeGlyph(const FontFace& face, uint32_t glyph, int32_t phaseX, int32_t phaseY);
};

} // namespace tolvan
