#pragma once
// Byte-string helpers shared by the runtime.

#include <string>
#include <string_view>
#include <vector>

namespace tolvan {

bool startsWith(std::string_view text, std::string_view prefix);
bool endsWith(std::string_view text, std::string_view suffix);
// False for an empty text.
bool endsWithChar(std::string_view text, char c);
void toLowerInPlace(std::string& text);
// The value of a hexadecimal digit (either case); -1 for any other character.
int hexDigitValue(char c);
// Empty pieces are kept; a text without `c` (the empty text too) is one piece.
std::vector<std::string> splitString(std::string_view text, char c);
// "http://" or "https://" in any case.
bool isHttpUrl(std::string_view text);
// Position of the extension's "." when it follows the last "/", else the text's length.
size_t fileExtensionOf(std::string_view path);
// The part after the last "/"; empty without a "/" or after a final "/".
std::string lastPathComponent(std::string_view path);

} // namespace tolvan
