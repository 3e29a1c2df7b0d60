#pragma once
// The style of a run of text.

#include <cstdint>
#include <string>

namespace tolvan {

struct TextStyle {
    uint32_t textColour = 0; // RGBA
    uint32_t strokeColour = 0; // RGBA
    float size = -1; // -1: the node's font size, filled in at the first layout
    float stroke = 0;
    int32_t bold = 0;
    int32_t italic = 0;
    int32_t underline = 0;
    std::string family;
};

// One element of a text flow: its text and its own style, or none for the node's.
struct TextElementSource {
    std::string text;
    bool hasStyle = false;
    int32_t textColour = -1;
    int32_t strokeColour = -1;
    float size = -1;
    float stroke = -1;
    int32_t bold = -1;
    int32_t italic = -1;
    int32_t underline = 0;
    std::string family;
};

} // namespace tolvan
