#pragma once
// An axis-aligned rectangle in node space.

namespace tolvan {

struct DisplayRect {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
};

} // namespace tolvan
