#pragma once
// Texts in the order of their UTF-16 code units, as script strings compare: a character past
// U+FFFF (a surrogate pair) sorts before U+E000..U+FFFF, where plain UTF-8 byte order puts it
// after them. Both the key comparison and SQLite's collation of the key columns use it.

#include <string_view>

namespace tolvan {

// -1, 0 or 1 for two UTF-8 texts (a surrogate kept in three bytes counts as its own unit).
int compareInUtf16Order(std::string_view first, std::string_view second);

// The name under which every database connection knows the order as a collation.
inline constexpr const char* kUtf16Collation = "idb_utf16";

} // namespace tolvan
