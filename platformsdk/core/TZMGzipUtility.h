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
    // The service's bodies are small JSON texts: more than this expanded is refused.
    static constexpr size_t MaxExpandedBytes = size_t(64) << 20;

    // The expanded bytes of a gzip or zlib stream; empty input comes back empty; nothing
    // unless the stream ends properly within `maxBytes`.
    static std::optional<std::string> uncompressZippedData(std::string_view bytes, size_t maxBytes = MaxExpandedBytes);
};

} // namespace tolvan
