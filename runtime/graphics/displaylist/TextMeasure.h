#pragma once
// How text nodes measure: the runtime fills these with its text canvas. Without them the
// fixed answers stand in (width 10, one byte fits) and an error line is logged.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvan {

struct TextMeasure {
    using WidthFunction = std::function<float(const std::string& text, const std::string& family, bool bold, bool italic, float size)>;
    // The number of bytes of `text` that fit into `width`.
    using CutFunction = std::function<int(const std::string& text, const std::string& family, bool bold, bool italic, float width, float size)>;

    // The width of every prefix of `text`, shaped once as a whole: out[b] is the width of the
    // first b bytes (a byte inside a character counts as the character's start), so out has
    // text.size() + 1 entries.
    using PrefixWidthsFunction = std::function<void(std::string_view text, const std::string& family, bool bold,
                                                    bool italic, float size, std::vector<float>& out)>;

    WidthFunction measureWidth;
    CutFunction cutWithWidth;
    PrefixWidthsFunction prefixWidthsOf;

    float measure(const std::string& text, const std::string& family, bool bold, bool italic, float size) const;
    int cut(const std::string& text, const std::string& family, bool bold, bool italic, float width, float size) const;
    // Without a shaping function the characters are measured one by one.
    void prefixWidths(std::string_view text, const std::string& family, bool bold, bool italic, float size,
                      std::vector<float>& out) const;
};

} // namespace tolvan
