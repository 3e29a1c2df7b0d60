/*
 * Serves file requests through static methods over one process-wide state. Reads and existence
 * checks choose their source by whether the path is absolute, while writes, removals and renames
 * use the path exactly as given. None of them consults the work directory, so a caller that wants
 * a file there joins the path itself.
 */
#include "runtime/io/FileTool.h"

#include "base/FileHelpers.h"
#include "base/RuntimeLog.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sys/stat.h>

namespace tolvan {
namespace {

// The mutex guards the two strings.
struct FileToolState {
    std::mutex mutex;
    std::string workDirectory;
    std::string packageKey;
    PackageList packages;
};

FileToolState& state()
{
    // Built on first use, which the language makes thread-safe, so it does not depend on the order
    // of static initialisation.
    static FileToolState instance;
    return instance;
}

} // namespace

// Open packages stay open; closePackages is what empties that list.
void FileTool::reset()
{
    std::lock_guard lock(state().mutex);
    state().workDirectory.clear();
    state().packageKey.clear();
}

void FileTool::setWorkDirectory(const std::string& folder)
{
    runtimeLog(LogLevel::Warning, "work directoy: %s", folder.c_str());
    std::lock_guard lock(state().mutex);
    state().workDirectory = folder;
    // The stored folder ends in a slash, so a relative name can be appended directly: "/data/game"
    // becomes "/data/game/".
    if (folder.empty() || folder.back() != '/')
        state().workDirectory += '/';
}

// Returns a copy made under the lock, so a later change does not affect the caller's string.
std::string FileTool::getWorkDirectory()
{
    std::lock_guard lock(state().mutex);
    return state().workDirectory;
}

void FileTool::setPackageKey(const std::string& key)
{
    std::lock_guard lock(state().mutex);
    state().packageKey = key;
}

std::string FileTool::packageKey()
{
    std::lock_guard lock(state().mutex);
    return state().packageKey;
}

ByteBuffer FileTool::read(const std::string& path, bool text)
{
    const ReadMode mode = text ? ReadMode::Text : ReadMode::Bytes;
    if (isAbsolutePath(path))
        return readFileBytes(path, mode);
    size_t size = 0;
    // The block returned here belongs to this function: it is either adopted by the buffer or
    // freed. An empty entry counts as not found, and the bundle is tried next. A 5-byte entry
    // gives size 6 as text and 5 as bytes.
    if (uint8_t* data = state().packages.readEntry(path, size)) {
        if (size > 0) {
            ByteBuffer entry;
            // The entry already carries a NUL after its data; text counts it.
            entry.adopt(data, text ? size + 1 : size);
            return entry;
        }
        free(data);
    }
    return readBundleFile(path, mode);
}

ByteBuffer FileTool::readFileData(const std::string& path) { return read(path, false); }

ByteBuffer FileTool::readFileText(const std::string& path) { return read(path, true); }

bool FileTool::isFileExist(const std::string& path)
{
    if (path.empty())
        return false;
    if (isAbsolutePath(path))
        return isRegularFile(path);
    if (state().packages.contains(path))
        return true;
    return bundleFileExists(path);
}

bool FileTool::isDirectoryExist(const std::string& path)
{
    if (path.empty())
        return false;
    if (isAbsolutePath(path))
        return isDirectory(path);
    // Packages are not searched for folders, only the bundle.
    return bundleDirExists(path);
}

// For "/data/a/b/c" where only "/data" exists, the first loop steps back to "/data", and the
// second makes "/data/a", "/data/a/b" and "/data/a/b/c". A missing folder directly under "/" gives
// false.
bool FileTool::createDirectory(const std::string& folder)
{
    if (isDirectory(folder))
        return true;
    std::string path = folder;
    if (!path.empty() && path.back() == '/')
        path.pop_back();
    // Walk up to the nearest folder that exists...
    size_t existing = path.size();
    for (;;) {
        size_t slash = path.rfind('/', existing == 0 ? 0 : existing - 1);
        if (slash == std::string::npos)
            return false;
        // Reaching "/" means no ancestor exists: a folder is never made from the root down.
        if (slash == 0)
            return false;
        existing = slash;
        if (isDirectory(path.substr(0, slash)))
            break;
    }
    // ...then make each missing level below it, in order. Folders are the user's only.
    for (size_t next = path.find('/', existing + 1);; next = path.find('/', next + 1)) {
        std::string level = path.substr(0, next);
        // A level that already exists is accepted, as another thread may have just made it. The
        // final isDirectory check rejects a plain file of that name.
        if (mkdir(level.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (next == std::string::npos)
            return isDirectory(path);
    }
}

bool FileTool::ensureParentDirectory(const std::string& filePath)
{
    size_t slash = filePath.rfind('/');
    // A bare name, or a file directly under "/", has no parent this function will make.
    if (slash == std::string::npos || slash == 0)
        return false;
    std::string parent = filePath.substr(0, slash);
    return isDirectory(parent) || createDirectory(parent);
}

bool FileTool::writeFile(const std::string& path, const void* bytes, size_t length)
{
    if (!bytes)
        return false;
    FILE* file = openFile(path.c_str(), "wb");
    if (!file)
        return false;
    bool written = fwrite(bytes, 1, length, file) == length;
    // The file is closed even after a short write. Buffered bytes may reach the disk only at
    // close, so a failed close also means a failed write.
    return fclose(file) == 0 && written;
}

bool FileTool::appendFile(const std::string& path, const void* bytes, size_t length)
{
    // Unlike writeFile, this refuses relative paths. A missing file is created by the open mode.
    if (path.empty() || !isAbsolutePath(path) || !bytes)
        return false;
    FILE* file = openFile(path.c_str(), "a+");
    if (!file)
        return false;
    bool written = fwrite(bytes, 1, length, file) == length;
    return fclose(file) == 0 && written;
}

// The namespace qualifier is needed: the bare name would find this member and call itself.
bool FileTool::removeFile(const std::string& path) { return tolvan::removeFile(path); }

bool FileTool::renameFile(const std::string& from, const std::string& to) { return tolvan::renameFile(from, to); }

bool FileTool::isAbsolutePath(const std::string& path) { return tolvan::isAbsolutePath(path); }

PackageList& FileTool::packages() { return state().packages; }

bool FileTool::packageContains(const std::string& name) { return state().packages.contains(name); }

PackageEntryInfo FileTool::getPackageEntryInfo(const std::string& name) { return state().packages.entryInfo(name); }

void FileTool::closePackages() { state().packages.clear(); }

bool FileTool::loadPackage(PackageList& list, const std::string& path) { return list.addPackage(path); }

} // namespace tolvan
