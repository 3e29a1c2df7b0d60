#pragma once
// Colours given as hexadecimal text or values by the service and the screens. Components are
// 0..1; the clear colour is all zero.

#include <cstdint>
#include <string>
#include <string_view>

namespace tolvan {

struct NBColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 0;

    static NBColor clear() { return {}; }
    // Six hexadecimal digits after an optional "#" or "0x", spaces and line breaks around;
    // anything else is the clear colour.
    static NBColor colorWithHexString(std::string_view text);
    // Red bits 16-23, green 8-15, blue 0-7.
    static NBColor fromHexValue(uint32_t value, double alpha);
    // As above; alpha from bits 24-31 when any is set, else 1.
    static NBColor fromHexValue(uint32_t value);
    // Red bits 8-11, green 4-7, blue 0-3.
    static NBColor fromShortHexValue(uint32_t value, double alpha = 1);

    // "rgba(r,g,b,a)" for GTK CSS.
    std::string css() const;

    bool operator==(const NBColor&) const = default;
};

} // namespace tolvan
