#include "runtime/graphics/displaylist/TextMeasure.h"

#include "base/RuntimeLog.h"

namespace tolvan {

float TextMeasure::measure(const std::string& text, const std::string& family, bool bold, bool italic, float size) const
{
    if (!measureWidth) {
        runtimeLog(LogLevel::Error, "sys_measureTextWidth: renderer is null");
        return 10;
    }
    return measureWidth(text, family, bold, italic, size);
}

int TextMeasure::cut(const std::string& text, const std::string& family, bool bold, bool italic, float width, float size) const
{
    if (!cutWithWidth) {
        runtimeLog(LogLevel::Error, "sys_cutTextWithWidth: renderer is null");
        return 1;
    }
    return cutWithWidth(text, family, bold, italic, width, size);
}

void TextMeasure::prefixWidths(std::string_view text, const std::string& family, bool bold, bool italic, float size,
                               std::vector<float>& out) const
{
    if (prefixWidthsOf) {
        prefixWidthsOf(text, family, bold, italic, size, out);
        if (out.size() == text.size() + 1)
            return;
    }
    if (!measureWidth) {
        // As the fixed width answer: any piece of the text is 10 wide.
        runtimeLog(LogLevel::Error, "sys_measureTextWidth: renderer is null");
        out.assign(text.size() + 1, 10.0f);
        out[0] = 0;
        return;
    }
    out.assign(text.size() + 1, 0.0f);
    float width = 0;
    std::string character;
    for (size_t at = 0; at < text.size();) {
        size_t next = at + 1;
        while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80)
            ++next;
        for (size_t b = at + 1; b < next; ++b)
            out[b] = width;
        character.assign(text.substr(at, next - at));
        width += measure(character, family, bold, italic, size);
        out[next] = width;
        at = next;
    }
}

} // namespace tolvan
