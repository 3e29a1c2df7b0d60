#pragma once
// A measure for layout tests: an ASCII character is half the font size wide, any other
// character the whole size; cuts fall between characters.

#include "runtime/graphics/displaylist/TextMeasure.h"

namespace tolvan::testing {

inline float fakeCharacterWidth(unsigned char lead, float size) { return lead < 0x80 ? size / 2 : size; }

inline TextMeasure fakeTextMeasure()
{
    TextMeasure measure;
    measure.measureWidth = [](const std::string& text, const std::string&, bool, bool, float size) {
        float width = 0;
        for (unsigned char c : text)
            if ((c & 0xC0) != 0x80)
                width += fakeCharacterWidth(c, size);
        return width;
    };
    measure.cutWithWidth = [](const std::string& text, const std::string&, bool, bool, float width, float size) {
        float used = 0;
        size_t at = 0;
        while (at < text.size()) {
            size_t next = at + 1;
            while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80)
                ++next;
            used += fakeCharacterWidth(static_cast<unsigned char>(text[at]), size);
            if (used > width)
                break;
            at = next;
        }
        return static_cast<int>(at);
    };
    return measure;
}

} // namespace tolvan::testing
