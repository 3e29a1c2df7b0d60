#pragma once
// The edits the emoji input bar makes on its text, in UTF-16 units as its caret and selection
// are counted: an emoji replacing the selection, and the sticker keyboard's delete key, which
// takes a whole emoji (a flag, a skin-toned face, a face with its presentation selector) at
// once. Pure functions.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tolvan {

class NBInputEditing {
public:
    struct Result {
        std::u16string text;
        // The empty selection after the edit.
        size_t caret = 0;
    };

    // `run` in place of the selection, the caret right after it. A selection past the end is
    // cut to the text.
    static Result insert(std::u16string_view text, size_t location, size_t length, std::u16string_view run);
    // The delete key: the selection when there is one; else the emoji that ends at the caret,
    // or else the one character before it. Nothing (absent) at the very start.
    static std::optional<Result> deleteBackward(std::u16string_view text, size_t location, size_t length);
    // Units of the first emoji match, scanning the whole text, that ends exactly at `caret`;
    // 0 when none does.
    static size_t emojiLengthEndingAt(std::u16string_view text, size_t caret);
};

} // namespace tolvan
