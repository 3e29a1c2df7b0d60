#pragma once
// Builds zip archives for package tests, including damaged ones: an entry may declare a
// size other than its data's.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tolvan::test {

struct ZipEntrySource {
    std::string name;
    std::string data;
    bool deflate = true;
    // Stored in the headers in place of the real size.
    std::optional<uint64_t> declaredSize;
};

// Writes the archive to `path`; throws when minizip refuses.
void buildZip(const std::string& path, const std::vector<ZipEntrySource>& entries);

} // namespace tolvan::test
