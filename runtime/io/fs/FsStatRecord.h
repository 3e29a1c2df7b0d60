#pragma once
// The facts about one file or folder of the script file system, and their JSON form:
// {"mode":..,"size":..,"lastAccessedTime":..,"lastModifiedTime":..,"isDir":0|1}.

#include <cstdint>
#include <optional>
#include <string>

namespace tolvan {

struct VirtualPath;

struct FsStatRecord {
    int64_t mode = 0;             // as stat reports it, file-type bits included
    int64_t size = 0;             // bytes
    int64_t lastAccessedTime = 0; // seconds since 1970 UTC
    int64_t lastModifiedTime = 0;
    uint8_t isDir = 0;

    std::string toJson() const;
};

// None for script files (".js": never described), and for what is neither a file nor a
// folder. A package entry is a regular file readable and writable by its owner, dated by
// the archive.
std::optional<FsStatRecord> makeStatRecord(const VirtualPath& path);

} // namespace tolvan
