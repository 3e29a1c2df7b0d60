#pragma once
// A key of the keyboard as a web page sees it: the `key` text (what the key types, or the
// key's name), the `code` of the physical key, the legacy `keyCode`, and the modifier and
// repeat flags, translated from the toolkit's key values.

#include <cstdint>
#include <string>

namespace tolvan {

struct DomKey {
    // Bits of `flags`.
    static constexpr int kRepeat = 1;
    static constexpr int kShift = 2;
    static constexpr int kControl = 4;
    static constexpr int kAlt = 8;
    static constexpr int kMeta = 16;

    std::string key;
    std::string code;
    int keyCode = 0;
    int flags = 0;

    // `keyval` is what the key typed with the modifiers held; `baseKeyval` what the same
    // physical key gives without them (it names the code). Unknown keys give the key
    // "Unidentified", an empty code and key code 0.
    static DomKey fromKeyval(uint32_t keyval, uint32_t baseKeyval, int flags);
};

} // namespace tolvan
