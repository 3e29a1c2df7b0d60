#pragma once
// The open game packages, searched in load order: the first archive that holds a name wins.
// One mutex guards the list and every read from its archives, so workers and the main
// thread can read packages at the same time.

#include "runtime/io/ZipArchive.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tolvan {

class PackageList {
public:
    PackageList() = default;
    ~PackageList();
    PackageList(const PackageList&) = delete;
    PackageList& operator=(const PackageList&) = delete;

    // Opens the zip at `path` and appends it. A non-empty key means the file is RC4
    // enciphered with it. A relative path is read through the file layer (packages, bundle).
    bool openPackage(const std::string& path, const std::string& key);
    bool addPackage(const std::string& path) { return openPackage(path, {}); }

    bool contains(const std::string& name) const;
    // Malloc'ed bytes with a NUL after them, or null; the caller frees them.
    uint8_t* readEntry(const std::string& name, size_t& outSize) const;
    PackageEntryInfo entryInfo(const std::string& name) const;
    size_t size() const;
    void clear();

    // Deciphers `bytes` in place with RC4 (the key schedule takes key byte i mod the key's
    // length; nothing of the keystream is dropped).
    static void rc4Decipher(uint8_t* bytes, size_t length, const std::string& key);

private:
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<ZipArchive>> archives_;
};

} // namespace tolvan
