/*
 * Tests and cuts up byte strings; the tests take views, and the functions that cut answer copies
 * of their own.
 */
#include "base/StringHelpers.h"

#include <cctype>

namespace tolvan {

// substr stops at the end of a short text, which then simply compares unequal.
bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool endsWith(std::string_view text, std::string_view suffix)
{
    // The length test must come first: the subtraction would wrap around for a suffix longer than
    // the text, and substr would throw.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool endsWithChar(std::string_view text, char c) { return !text.empty() && text.back() == c; }

int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

void toLowerInPlace(std::string& text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
}

std::vector<std::string> splitString(std::string_view text, char c)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;) {
        // For "a,,b" split at "," the pieces are "a", "" and "b"; a final separator adds an empty
        // last piece.
        size_t end = text.find(c, start);
        if (end == std::string_view::npos) {
            pieces.emplace_back(text.substr(start));
            return pieces;
        }
        pieces.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
}

bool isHttpUrl(std::string_view text)
{
    std::string lower(text.substr(0, 8));
    toLowerInPlace(lower);
    return startsWith(lower, "http://") || startsWith(lower, "https://");
}

size_t fileExtensionOf(std::string_view path)
{
    size_t dot = path.rfind('.');
    size_t slash = path.rfind('/');
    // A dot in a folder name does not count: "a.b/c" answers 5, its length.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return path.size();
    return dot;
}

std::string lastPathComponent(std::string_view path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return {};
    return std::string(path.substr(slash + 1));
}

} // namespace tolvan
