#pragma once
// One face of the sticker keyboard: the character itself (a key's title and what is
// inserted) and the same character written as "\u" escapes of its UTF-16 units.

#include <string>

namespace tolvan {

struct NBEmoji {
    // UTF-8 text of the one emoji character.
    std::string image;
    // Twelve ASCII characters, e.g. "\uD83D\uDE20".
    std::string text;
};

} // namespace tolvan
