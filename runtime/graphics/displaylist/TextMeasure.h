#pragma once
// How text nodes measure: the runtime fills these with its text canvas. Without them the
// fixed answers stand in (width 10, one byte fits) and an error line is logged.

#include <functional>
#include <string>

namespace tolvan {

struct TextMeasure {
    using WidthFunction = std::function<float(const std::string& text, const std::string& family, bool bold, bool italic, float size)>;
    // The number of bytes of `text` that fit into `width`.
    using CutFunction = std::function<int(const std::string& text, const std::string& family, bool bold, bool italic, float width, float size)>;

    WidthFunction measureWidth;
    CutFunction cutWithWidth;

    float measure(const std::string& text, const std::string& family, bool bold, bool italic, float size) const;
    int cut(const std::string& text, const std::string& family, bool bold, bool italic, float width, float size) const;
};

} // namespace tolvan
