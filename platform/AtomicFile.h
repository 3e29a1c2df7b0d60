#pragma once
// Whole-file writes that never leave a half-written file behind: the bytes go to a
// temporary file in the same folder, which is then renamed over the target.

#include <string>
#include <string_view>

namespace tolvan {

class AtomicFile {
public:
    // Writes `bytes` (which may be empty) to `path` with the given permission bits.
    static bool write(const std::string& path, std::string_view bytes, unsigned mode = 0600);
};

} // namespace tolvan
