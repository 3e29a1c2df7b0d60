#pragma once
// One game package: a zip archive opened from a file or from bytes in memory, with an index
// of its entries by name built once when it opens. Not thread-safe by itself: an open
// archive keeps a current-entry position, so its owner (PackageList) serialises reads.

#include "base/ByteBuffer.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tolvan {

struct ZipEntryInfo {
    uint64_t directoryOffset = 0;
    uint64_t entryNumber = 0;
    uint64_t uncompressedSize = 0;
    uint64_t compressedSize = 0;
    uint32_t compressionMethod = 0;
    uint32_t dosDateTime = 0;
};

struct PackageEntryInfo {
    uint64_t size = 0;
    uint32_t dosDateTime = 0;
};

class ZipArchive {
public:
    ZipArchive();
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    bool openZipArchive(const std::string& path);
    // The archive takes the bytes and keeps them for as long as it is open.
    bool openZipArchiveFromMemory(ByteBuffer bytes);
    void closeZipArchive();
    bool isOpen() const { return handle_ != nullptr; }

    bool contains(const std::string& name) const { return index_.count(name) != 0; }
    // The entry's bytes with a NUL after them (malloc'ed; the caller frees them), or null for
    // a missing or damaged entry. `outSize` gets the data size without the NUL.
    uint8_t* readEntry(const std::string& name, size_t& outSize);
    // Hands the entry's bytes to `sink` in slices of at most 64 KiB, never more than its
    // declared size in all; false for a missing or damaged entry or when the sink refuses one.
    bool streamEntry(const std::string& name, const std::function<bool(const void* bytes, size_t length)>& sink);
    // Whether two of the named entries' compressed data share bytes of the archive, or two
    // entries share one local header (empty ones too): such an archive gives the output of one
    // entry again under many names. Entries whose data does not open are left out: no read
    // gives anything of them.
    bool entriesOverlap(const std::vector<std::string>& names);
    PackageEntryInfo entryInfo(const std::string& name) const;
    // The entry's declared size when its data could fill it; none for a missing entry or one
    // whose header lies about its size (logged), which no read will give.
    std::optional<uint64_t> plausibleSize(const std::string& name) const;
    std::vector<std::string> entryNames() const;

    // A name that stays inside the folder it is unpacked into: relative, no ".." segment,
    // no backslash and no NUL. Other names are left out of the index.
    static bool isSafeEntryName(const std::string& name);

    struct MemoryStream {
        const uint8_t* base = nullptr;
        uint64_t size = 0;
        uint64_t position = 0;
    };

private:
    bool openWith(void* handle, uint64_t archiveSize);
    void buildIndex();
    bool declaredSizeIsPlausible(const ZipEntryInfo& info) const;
    // The indexed entry whose declared size its data could fill, or null (logged).
    const ZipEntryInfo* readableEntry(const std::string& name) const;

    void* handle_ = nullptr;
    uint64_t archiveSize_ = 0;
    std::unordered_map<std::string, ZipEntryInfo> index_;
    std::unique_ptr<MemoryStream> memoryStream_;
    ByteBuffer bytes_;
};

} // namespace tolvan
