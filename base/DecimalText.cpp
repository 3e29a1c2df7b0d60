/*
 * Strips one leading sign, then checks the rest in a single pass without computing a value; "-."
 * fails for want of a digit.
 */
#include "base/DecimalText.h"

namespace tolvan {

bool isDecimalText(std::string_view text)
{
    if (!text.empty() && (text.front() == '-' || text.front() == '+'))
        text.remove_prefix(1);
    bool point = false;
    bool digit = false;
    for (char c : text) {
        if (c == '.' && !point)
            point = true;
        else if (c >= '0' && c <= '9')
            digit = true;
        else
            return false;
    }
    return digit;
}

} // namespace tolvan
