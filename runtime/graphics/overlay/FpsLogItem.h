#pragma once
// One line sent to the on-screen log: its text lines in the colour of its type, the log's
// second when it came, and its size in points.

#include "runtime/graphics/overlay/OverlayLabel.h"

#include <cstdint>
#include <vector>

namespace tolvan {

struct FpsLogItem {
    // Type 1 is a warning (yellow), 2 an error (red), any other an information (white).
    static uint32_t colourOfType(int type);

    std::vector<LabelLine> lines;
    int64_t timeStamp = 0;
    float width = 0;
    float height = 0;
};

} // namespace tolvan
