/*
 * Works out text edits on plain UTF-16 strings, without touching a widget. Every edit is a
 * replacement done by insert(), which also places the caret; deleting is replacing with an empty
 * run. For the delete key, the emoji matcher scans from the start of the text to decide how many
 * units before the caret belong together.
 */
#include "platformsdk/community/NBInputEditing.h"

#include <algorithm>
#include <cstdint>

namespace tolvan {

namespace {

// The code point at `i` and its length in units (a lone surrogate stands for itself).
std::pair<uint32_t, size_t> codePointAt(std::u16string_view text, size_t i)
{
    char16_t unit = text[i];
    // Example: D83D DE20 gives 0x10000 + (0x3D << 10) + 0x220 = 0x1F620, two units long. `i` must
    // lie inside the text.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
        return {0x10000 + ((uint32_t(unit) - 0xD800) << 10) + (uint32_t(text[i + 1]) - 0xDC00), 2};
    }
    return {unit, 1};
}

bool isRegionalIndicator(uint32_t c)
{
    return c >= 0x1F1E6 && c <= 0x1F1FF;
}

bool isBaseEmoji(uint32_t c)
{
    return (c >= 0x2600 && c <= 0x27BF) || (c >= 0x1F300 && c <= 0x1F77F) || (c >= 0x1F900 && c <= 0x1F9FF);
}

bool isSkinTone(uint32_t c)
{
    return c >= 0x1F3FB && c <= 0x1F3FF;
}

// The length of the emoji pattern's match at `i`, trying its alternatives in order: two
// regional indicators; a base emoji with a skin tone; a base emoji with U+FE0F; a base emoji.
size_t matchAt(std::u16string_view text, size_t i)
{
    auto [first, firstLength] = codePointAt(text, i);
    size_t next = i + firstLength;
    if (isRegionalIndicator(first) && next < text.size()) {
        auto [second, secondLength] = codePointAt(text, next);
        if (isRegionalIndicator(second)) {
            return firstLength + secondLength;
        }
    }
    // A regional indicator without a partner ends here with 0, as its range is not among the base
    // emoji.
    if (!isBaseEmoji(first)) {
        return 0;
    }
    if (next < text.size()) {
        auto [second, secondLength] = codePointAt(text, next);
        if (isSkinTone(second) || second == 0xFE0F) {
            return firstLength + secondLength;
        }
    }
    return firstLength;
}

} // namespace

NBInputEditing::Result NBInputEditing::insert(std::u16string_view text, size_t location, size_t length,
                                              std::u16string_view run)
{
    // The location is cut first, so that the subtraction below cannot wrap around; after both cuts
    // location + length stays within the text.
    location = std::min(location, text.size());
    length = std::min(length, text.size() - location);
    Result result;
    result.text.assign(text.substr(0, location));
    result.text.append(run);
    result.text.append(text.substr(location + length));
    result.caret = location + run.size();
    return result;
}

size_t NBInputEditing::emojiLengthEndingAt(std::u16string_view text, size_t caret)
{
    // The scan starts at 0 because flags pair up from the left. With three regional indicators
    // (six units) and the caret at 6, the first two match as one flag, the third matches nothing
    // and the result is 0. A match that runs past the caret also ends the loop with 0.
    size_t i = 0;
    while (i < text.size() && i < caret) {
        size_t length = matchAt(text, i);
        if (length > 0 && i + length == caret) {
            return length;
        }
        i += length > 0 ? length : codePointAt(text, i).second;
    }
    return 0;
}

std::optional<NBInputEditing::Result> NBInputEditing::deleteBackward(std::u16string_view text, size_t location,
                                                                     size_t length)
{
    location = std::min(location, text.size());
    length = std::min(length, text.size() - location);
    if (length > 0) {
        return insert(text, location, length, {});
    }
    if (location == 0) {
        return std::nullopt;
    }
    size_t count = emojiLengthEndingAt(text, location);
    if (count == 0) {
        // One character, never half of a surrogate pair.
        bool pair = location >= 2 && text[location - 1] >= 0xDC00 && text[location - 1] <= 0xDFFF &&
            text[location - 2] >= 0xD800 && text[location - 2] <= 0xDBFF;
        count = pair ? 2 : 1;
    }
    // Example: "a" and a flag with the caret at 5 give a count of 4, so units 1 to 4 go and the
    // caret lands at 1.
    return insert(text, location - count, count, {});
}

} // namespace tolvan
