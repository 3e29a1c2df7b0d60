#pragma once
// How much room a text needs in the system font: the sizes toasts, labels and text blocks are
// laid out from. Measured with Pango on its own font map, so no display is needed.

#include <string_view>

namespace tolvan {

class NBTextMetrics {
public:
    // Sizes ≤ 0 mean 13. An empty text is measured as "无".
    static double lineHeight(double fontSize);
    // The width of the text on one line (height ≤ 0 means 0).
    static double widthWithText(std::string_view text, double height, double fontSize);
    // The height of the text wrapped at the width (≤ 0 means 0), rounded up to whole points.
    static double heightWithText(std::string_view text, double width, double fontSize);
    // Whole lines the text needs at the width.
    static int rows(std::string_view text, double width, double fontSize);
};

} // namespace tolvan
