#pragma once
// A text laid out on one line: every code point gets the face or, when the face lacks it, a
// fallback font; runs of one font are shaped with HarfBuzz. Measurement, cutting and drawing
// all read the same advances.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace tolvan {

class FontFace;

struct PlacedGlyph {
    uint32_t glyph = 0;
    float x = 0, y = 0;  // pen position of the glyph, y down
    size_t cluster = 0;  // byte offset in the text of the code point it starts from
    size_t run = 0;      // index into runs
};

class TextLayout {
public:
    TextLayout(const std::shared_ptr<FontFace>& face, std::string_view text);

    float width() const { return width_; }
    const std::vector<PlacedGlyph>& glyphs() const { return glyphs_; }
    const std::vector<std::shared_ptr<FontFace>>& runs() const { return runs_; }
    // The UTF-8 byte length of the longest prefix, ended on a code point, no wider than
    // `width`; -1 when the whole text fits.
    int64_t cut(float width) const;
    // The width of every prefix: out[b] is the advance of the glyphs that start in the first
    // b bytes (a byte inside a code point counts as the code point's start); text size + 1
    // entries. What line breaking reads, so a paragraph is shaped once however it is cut.
    void prefixWidths(std::vector<float>& out) const;

private:
    // The advance of the glyphs that start at each code point, by the index of its boundary.
    std::vector<float> advanceFromBoundaries() const;

    std::string_view text_;
    std::vector<size_t> boundaries_; // byte offset of every code point, then the text's length
    std::vector<std::shared_ptr<FontFace>> runs_;
    std::vector<PlacedGlyph> glyphs_;
    std::vector<float> advances_; // of each glyph
    float width_ = 0;
};

} // namespace tolvan
