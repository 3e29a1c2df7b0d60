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
// Whether the whole text is one plain decimal number: an optional sign, then digits with at most
// one point among them, at least one digit ("6", "6.00", "+6", "-0.5", "10.", ".5"). Amounts of
// money are read by this one rule wherever they come in, so that a text one reader takes as a
// number no other reader refuses: a space, a unit, an exponent or a second point make a text
// no number (" 6", "6元", "1e3", "6.0.0", "").
bool isDecimalText(std::string_view text);

} // namespace tolvan
