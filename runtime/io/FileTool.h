#pragma once
// The runtime's single door to files. It keeps the work directory (where the script file
// system, the HTTP cache, databases and logs live) and reads files by one lookup order: an
// absolute path from disk only; any other path first from the open game packages, then from
// the bundle's resources. Process-wide; callable from the main thread and from workers.
// The work directory and package key are set at player start, before any worker runs.

#include "base/ByteBuffer.h"
#include "runtime/io/PackageList.h"

#include <string>

namespace tolvan {

class FileTool {
public:
    static void reset();
    static void setWorkDirectory(const std::string& folder);
    static std::string getWorkDirectory();
    static void setPackageKey(const std::string& key);
    static std::string packageKey();

    static ByteBuffer readFileData(const std::string& path);
    // NUL-terminated text; the size counts the NUL. A disk or bundle file loses a leading
    // UTF-8 byte-order mark, a package entry keeps it.
    static ByteBuffer readFileText(const std::string& path);
    static bool isFileExist(const std::string& path);
    static bool isDirectoryExist(const std::string& path);
    static bool createDirectory(const std::string& folder);
    static bool ensureParentDirectory(const std::string& filePath);
    static bool writeFile(const std::string& path, const void* bytes, size_t length);
    static bool appendFile(const std::string& path, const void* bytes, size_t length);
    static bool removeFile(const std::string& path);
    static bool renameFile(const std::string& from, const std::string& to);
    static bool isAbsolutePath(const std::string& path);

    // The packages searched by the reads above.
    static PackageList& packages();
    static bool packageContains(const std::string& name);
    static PackageEntryInfo getPackageEntryInfo(const std::string& name);
    static void closePackages();
    // Opens the zip at `path` without a key into `list`.
    static bool loadPackage(PackageList& list, const std::string& path);

private:
    static ByteBuffer read(const std::string& path, bool text);
};

} // namespace tolvan
