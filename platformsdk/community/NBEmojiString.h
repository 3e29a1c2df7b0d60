#pragma once
// The escaped form the emoji set is kept in: every UTF-16 unit outside 7-bit ASCII written as
// "\u" and four upper-case hex digits, and the backslash itself doubled. Pure functions.

#include <optional>
#include <string>
#include <string_view>

namespace tolvan {

class NBEmojiString {
public:
    // The text the escapes stand for; absent for bytes outside 7-bit ASCII, a backslash that
    // starts no escape, or surrogates that do not pair up.
    static std::optional<std::string> emojiImage(std::string_view escaped);
    // The reverse; absent when `text` is not valid UTF-8.
    static std::optional<std::string> emojiText(std::string_view text);
};

} // namespace tolvan
