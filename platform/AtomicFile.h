#pragma once
// Whole-file writes that never leave a half-written file behind: the bytes go to a
// temporary file in the same folder, which is then renamed over the target.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace tolvan {

class AtomicFile {
public:
    // Writes `bytes` (which may be empty) to `path` with the given permission bits.
    static bool write(const std::string& path, std::string_view bytes, unsigned mode = 0600);

    // Takes one piece of the file's bytes; false when it could not be written.
    using Sink = std::function<bool(const void* bytes, size_t length)>;
    // The same with the bytes handed over piece by piece: `produce` feeds the sink and answers
    // whether the content is whole. When it is not, or a write fails, the target is left as it
    // was and nothing else stays behind.
    static bool writeStreamed(const std::string& path, const std::function<bool(const Sink&)>& produce, unsigned mode = 0600);
};

} // namespace tolvan
