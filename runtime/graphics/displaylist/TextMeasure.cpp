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

} // namespace tolvan
