#include "runtime/graphics/text/TextLayout.h"

#include "base/Utf8.h"
#include "runtime/graphics/text/FontFace.h"
#include "runtime/graphics/text/SystemFontFallback.h"

#include <hb.h>

#include <algorithm>

namespace tolvan {

namespace {

constexpr uint32_t kReplacement = 0xFFFD;
// HarfBuzz positions are integers: this many per pixel keeps rounding far below a pixel.
constexpr float kUnitsPerPixel = 1024.0f;

// The code point at `offset` and its byte length, never reading past the text: a sequence cut
// off by the end or beyond Unicode reads as one replacement character.
uint32_t decodeAt(std::string_view text, size_t offset, size_t& length)
{
    const auto lead = uint8_t(text[offset]);
    length = size_t(utf8SequenceLength(lead));
    if (offset + length > text.size()) {
        length = 1;
        return kReplacement;
    }
    const uint32_t codePoint = utf8DecodeCodePoint(text.data() + offset);
    return codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF) ? kReplacement : codePoint;
}

} // namespace

TextLayout::TextLayout(const std::shared_ptr<FontFace>& face, std::string_view text) : text_(text)
{
    if (!face)
        return;
    // Every code point gets a font: the face when it has the glyph, else a fallback that
    // covers it, else the face and its missing glyph. Consecutive code points of one font
    // make a run.
    struct Run {
        size_t start = 0, end = 0;
        std::shared_ptr<FontFace> face;
    };
    std::vector<Run> runs;
    std::shared_ptr<FontFace> lastFallback, lastEmoji;
    boundaries_.reserve(text.size() + 1);
    for (size_t offset = 0; offset < text.size();) {
        size_t length = 1;
        const uint32_t codePoint = decodeAt(text, offset, length);
        boundaries_.push_back(offset);
        const std::shared_ptr<FontFace>* font = &face;
        // An emoji takes a colour face even where the face has a plain outline of it.
        const bool emoji = !face->hasColour() && SystemFontFallback::isEmoji(codePoint);
        if (emoji) {
            if (lastEmoji && lastEmoji->covers(codePoint))
                font = &lastEmoji;
            else if (auto colour = SystemFontFallback::shared().faceFor(codePoint, *face, true))
                font = &(lastEmoji = std::move(colour));
        }
        if (font == &face && !face->covers(codePoint)) {
            if (lastFallback && lastFallback->covers(codePoint))
                font = &lastFallback;
            else if (auto fallback = SystemFontFallback::shared().faceFor(codePoint, *face))
                font = &(lastFallback = std::move(fallback));
        }
        if (runs.empty() || runs.back().face != *font)
            runs.push_back({offset, offset, *font});
        runs.back().end = offset + length;
        offset += length;
    }
    boundaries_.push_back(text.size());

    // One shaping buffer per thread, kept between layouts: texts are laid out every frame.
    struct BufferOwner {
        hb_buffer_t* buffer = hb_buffer_create();
        ~BufferOwner() { hb_buffer_destroy(buffer); }
    };
    thread_local BufferOwner owner;
    hb_buffer_t* buffer = owner.buffer;
    glyphs_.reserve(text.size());
    advances_.reserve(text.size());
    runs_.reserve(runs.size());
    float pen = 0;
    for (Run& run : runs) {
        hb_buffer_clear_contents(buffer);
        hb_buffer_add_utf8(buffer, text.data(), int(text.size()), unsigned(run.start), int(run.end - run.start));
        hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(static_cast<hb_font_t*>(run.face->harfBuzzFont()), buffer, nullptr, 0);
        unsigned count = 0;
        const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
        const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
        const size_t runIndex = runs_.size();
        runs_.push_back(std::move(run.face));
        for (unsigned i = 0; i < count; ++i) {
            PlacedGlyph placed;
            placed.glyph = infos[i].codepoint;
            placed.x = pen + float(positions[i].x_offset) / kUnitsPerPixel;
            placed.y = -float(positions[i].y_offset) / kUnitsPerPixel;
            placed.cluster = infos[i].cluster;
            placed.run = runIndex;
            glyphs_.push_back(placed);
            advances_.push_back(float(positions[i].x_advance) / kUnitsPerPixel);
            pen += advances_.back();
        }
    }
    width_ = pen;
}

int64_t TextLayout::cut(float width) const
{
    if (width >= width_)
        return -1;
    // The width of a prefix is the advance of the glyphs that start inside it.
    const std::vector<float> advanceFrom = advanceFromBoundaries();
    size_t fitting = 0;
    float prefix = 0;
    for (size_t k = 0; k < boundaries_.size(); ++k) {
        if (prefix > width)
            break;
        fitting = boundaries_[k];
        prefix += advanceFrom[k];
    }
    return int64_t(fitting);
}

std::vector<float> TextLayout::advanceFromBoundaries() const
{
    std::vector<float> advanceFrom(boundaries_.size(), 0.0f);
    for (size_t i = 0; i < glyphs_.size(); ++i) {
        const auto at = std::upper_bound(boundaries_.begin(), boundaries_.end(), glyphs_[i].cluster);
        advanceFrom[size_t(at - boundaries_.begin()) - 1] += advances_[i];
    }
    return advanceFrom;
}

void TextLayout::prefixWidths(std::vector<float>& out) const
{
    out.assign(text_.size() + 1, 0.0f);
    if (boundaries_.empty())
        return;
    const std::vector<float> advanceFrom = advanceFromBoundaries();
    float prefix = 0;
    for (size_t k = 0; k + 1 < boundaries_.size(); ++k) {
        for (size_t b = boundaries_[k]; b < boundaries_[k + 1]; ++b)
            out[b] = prefix;
        prefix += advanceFrom[k];
    }
    out[text_.size()] = prefix;
}

} // namespace tolvan
