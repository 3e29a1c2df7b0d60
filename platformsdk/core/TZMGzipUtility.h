#pragma once
// gzip compression and expansion of the encoded channel's bodies (zlib).

#include <optional>
#include <string>
#include <string_view>

namespace tolvan {

class TZMGzipUtility {
public:
    // A gzip stream of `bytes`; nothing for empty input or a zlib error.
    static std::optional<std::string> gzipData(std::string_view bytes);
    // The expanded bytes of a gzip or zlib stream; empty input comes back empty; nothing
    // unless the stream ends properly.
    static std::optional<std::string> uncompressZippedData(std::string_view bytes);
};

} // namespace tolvan
