#pragma once
// Script text decoded as browsers decode it (the Encoding Standard's decoders): a byte-order
// mark wins, then the declared charset, else UTF-8. Invalid sequences become U+FFFD instead
// of failing the whole text, so a stray Latin-1 byte in a comment cannot silently empty a
// script. The answer is always valid UTF-8.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tolvan {

struct DecodedText {
    std::string utf8;
    // The encoding used, by its standard name ("UTF-8", "windows-1252", "UTF-16LE", ...).
    const char* encoding = "UTF-8";
    // Some input was not valid in that encoding and became U+FFFD.
    bool replaced = false;
};

// `charset` is a label as a Content-Type or a charset attribute gives it; an unknown or
// empty label means UTF-8.
DecodedText decodeText(const uint8_t* bytes, size_t length, std::string_view charset = {});
// The standard name of the encoding `label` names, or null when `decodeText` does not know
// it: an unknown charset is passed over in favour of the next source of one.
const char* charsetEncoding(std::string_view label);
bool isValidUtf8(std::string_view text);
// The charset parameter of a Content-Type value, lower-cased and unquoted; empty without one.
std::string charsetOfContentType(std::string_view contentType);

} // namespace tolvan
