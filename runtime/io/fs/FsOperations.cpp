#include "runtime/io/fs/FsOperations.h"

#include "base/FileHelpers.h"
#include "base/RuntimeLog.h"
#include "base/RuntimeOptions.h"
#include "platform/AtomicFile.h"
#include "runtime/io/FileTool.h"
#include "runtime/io/ZipArchive.h"
#include "runtime/io/fs/FileSystemRoots.h"
#include "runtime/io/fs/FsDisk.h"
#include "runtime/io/fs/FsJson.h"
#include "runtime/io/fs/FsOperation.h"
#include "runtime/io/fs/FsStatRecord.h"
#include "runtime/io/fs/VirtualPath.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <vector>

namespace tolvan {
namespace {

using Success = FsOperation::Success;

// An entry of a listed folder, without resolving its name again: a name may hold "#" or
// "?", which a virtual path would cut.
VirtualPath childOf(const VirtualPath& folder, const std::string& name, const std::string& separator = "/")
{
    const bool slashed = !folder.diskPath.empty() && folder.diskPath.back() == '/';
    VirtualPath child {folder.kind, folder.path + separator + name, folder.diskPath + (slashed ? "" : "/") + name};
    const auto roots = FileSystemRoots::current();
    const bool inside = roots && staysInsideItsRoot(child, *roots);
    if (!inside)
        child.kind = VirtualPath::Invalid;
    return child;
}

// The user, cache or tmp root itself: never removed or moved, or the sandbox is gone.
bool isRoot(const VirtualPath& path)
{
    const auto roots = FileSystemRoots::current();
    if (!roots || !path.onDisk())
        return false;
    std::string disk = path.diskPath;
    while (disk.size() > 1 && disk.back() == '/')
        disk.pop_back();
    for (const std::string* root : {&roots->user, &roots->cache, &roots->tmp}) {
        if (disk + "/" == *root)
            return true;
    }
    return false;
}

bool writeWhole(const std::string& diskPath, std::string_view bytes) { return AtomicFile::write(diskPath, bytes); }

// What one unzip may write: at most this many bytes, and at most this many times the
// archive's size. Each file counts as at least one block of the disk, and so does each folder
// (a directory takes a block for its entries, besides its inode), so an archive of many empty
// entries or of deeply nested names is bounded too. Both bounds are options ("unzipMaxBytes",
// "unzipMaxRatio").
constexpr int64_t kUnzipMaxBytes = int64_t(1) << 30;
constexpr int64_t kUnzipMaxRatio = 200;
constexpr uint64_t kUnzipBlockCost = 4096;

struct UnzipBounds {
    uint64_t maxBytes;
    uint64_t maxRatio;
};

uint64_t unzipLimit(const UnzipBounds& bounds, uint64_t archiveSize)
{
    const uint64_t byRatio = bounds.maxRatio && archiveSize > UINT64_MAX / bounds.maxRatio ? UINT64_MAX : archiveSize * bounds.maxRatio;
    return std::min(bounds.maxBytes, byRatio);
}

// The folders that the names' parents make, each counted once however many names share it,
// and whether or not it is there already (as a file that replaces another counts whole). In
// sorted order the names that share a folder stand together, so a name's folders that the
// name before it does not have are those past the text the two have in common.
uint64_t foldersNamed(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    uint64_t folders = 0;
    const std::string* previous = nullptr;
    for (const std::string& name : names) {
        size_t common = 0;
        if (previous)
            common = size_t(std::mismatch(name.begin(), name.end(), previous->begin(), previous->end()).first - name.begin());
        for (size_t slash = name.find('/', common); slash != std::string::npos; slash = name.find('/', slash + 1))
            ++folders;
        previous = &name;
    }
    return folders;
}

// An archive on disk is read from its file; a package's from its bytes.
bool openArchive(const VirtualPath& zip, ZipArchive& archive, uint64_t& size)
{
    if (!zip.inPackage()) {
        struct stat info {};
        if (stat(zip.diskPath.c_str(), &info) != 0)
            return false;
        size = uint64_t(info.st_size);
        return archive.openZipArchive(zip.diskPath);
    }
    ByteBuffer bytes;
    if (!readVirtualFile(zip, true, bytes))
        return false;
    size = bytes.size();
    return archive.openZipArchiveFromMemory(std::move(bytes));
}

// The files and folders one unzip made, so that a refused unzip leaves nothing behind.
struct ExtractedFiles {
    std::vector<std::string> files;
    std::vector<std::string> folders;

    bool makeParentOf(const std::string& diskPath)
    {
        std::vector<std::string> missing;
        for (std::string folder = parentDirectory(diskPath); !folder.empty() && !isDirectory(folder);
             folder = parentDirectory(folder))
            missing.push_back(folder);
        if (!makeParentDir(diskPath))
            return false;
        folders.insert(folders.end(), missing.rbegin(), missing.rend());
        return true;
    }

    void removeAll()
    {
        for (const std::string& file : files)
            FileTool::removeFile(file);
        for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder)
            removePath(*folder, false);
    }
};

bool parentIsDirectory(const std::string& diskPath) { return isDirectory(parentDirectory(diskPath)); }

} // namespace

void fsAccess(const std::string& path, NativeObject* callback, bool async)
{
    FsOperation::start(callback, async, Success::Nothing, [path](FsOperation& operation) {
        const VirtualPath resolved = resolveFsPath(path);
        if (!resolved.isFile() && !resolved.isDirectory())
            operation.fail(FsNoSuchFileOrDirectory);
    });
}

void fsAppendFile(const std::string& path, std::optional<std::string> bytes, NativeObject* callback, bool async)
{
    FsOperation::start(callback, async, Success::Nothing, [path, bytes = std::move(bytes)](FsOperation& operation) {
        const VirtualPath resolved = resolveFsPath(path);
        if (resolved.isDirectory())
            return operation.fail(FsIllegalOnDirectory);
        if (!resolved.isFile())
            return operation.fail(FsNoSuchFileOrDirectory);
        if (resolved.kind == VirtualPath::Package)
            return operation.fail(FsPermissionDenied);
        // Appending nothing to a file that exists is done at once.
        if (!bytes || !FileTool::appendFile(resolved.diskPath, bytes->data(), bytes->size()))
            operation.fail(FsPermissionDenied);
    });
}

void fsWriteFile(const std::string& path, std::optional<std::string> bytes, NativeObject* callback, bool async)
{
    FsOperation::start(callback, async, Success::Nothing, [path, bytes = std::move(bytes)](FsOperation& operation) {
        const VirtualPath resolved = resolveFsPath(path);
        // The package root holds the game's code: nothing a script writes may land there, or
        // a later require would run it.
        if (!resolved.valid() || !bytes || resolved.kind == VirtualPath::Package)
            return operation.fail(FsPermissionDenied);
        if (resolved.isDirectory())
            return operation.fail(FsIllegalOnDirectory);
        // The parent is not made: a write names a file of a folder that exists.
        if (!parentIsDirectory(resolved.diskPath))
            return operation.fail(FsNoSuchFileOrDirectory);
        if (!writeWhole(resolved.diskPath, *bytes))
            operation.fail(FsPermissionDenied);
    });
}

void fsReadFile(const std::string& path, NativeObject* callback, int64_t encoding, bool async)
{
    const bool binary = encoding == 1;
    FsOperation::start(callback, async, binary ? Success::Bytes : Success::TextUpToNul, [path, binary](FsOperation& operation) {
        const VirtualPath resolved = resolveFsPath(path);
        if (!resolved.isFile() || !readVirtualFile(resolved, binary, operation.bytes))
            operation.fail(FsNoSuchFileOrDirectory);
    });
}

void fsRenameFile(const std::string& oldPath, const std::string& newPath, NativeObject* callback, bool async)
{
    FsOperation::start(callback, async, Success::Nothing, [oldPath, newPath](FsOperation& operation) {
        const VirtualPath from = resolveFsPath(oldPath);
        if (!from.isFile() && !from.isDirectory())
            return operation.fail(FsNoSuchFileOrDirectory);
        const VirtualPath to = resolveFsPath(newPath);
        // A package file is not moved out either: the game's code stays as it shipped.
        if (from.kind == VirtualPath::Package || to.kind != VirtualPath::User || isRoot(from) || isRoot(to))
            return operation.fail(FsPermissionDenied);
        if (!FileTool::renameFile(from.diskPath, to.diskPath))
            operation.fail(FsPermissionDenied);
    });
}

void fsSaveFile(const std::string& tempPath, const std::string& filePath, NativeObject* callback, bool async)
{
    FsOperation::start(callback, async, Success::Text, [tempPath, filePath](FsOperation& operation) {
        const VirtualPath temp = resolveFsPath(tempPath);
        if (!temp.isFile())
            return operation.fail(FsFileNotExist);
        if (temp.kind != VirtualPath::Tmp)
            return operation.fail(FsPermissionDenied);
        // The file keeps the name the script asked for, in the user root or the cache; a move
        // that fails leaves the temporary file where it was.
        if (!filePath.empty()) {
            const VirtualPath target = resolveFsPath(filePath);
            if (target.kind != VirtualPath::User && target.kind != VirtualPath::Cache)
                return operation.fail(FsPermissionDenied);
            if (!FileTool::renameFile(temp.diskPath, target.diskPath))
                return operation.fail(FsPermissionDenied);
            operation.text = filePath;
            return;
        }
        const auto roots = FileSystemRoots::current();
        if (!roots)
            return operation.fail(FsNoSuchFileOrDirectory);
        const VirtualPath saved = resolveFsPath("user://cache/" + temp.diskPath.substr(roots->tmp.size()));
        if (saved.kind != VirtualPath::Cache || !FileTool::renameFile(temp.diskPath, saved.diskPath))
            return operation.fail(FsNoSuchFileOrDirectory);
        operation.text = saved.path;
    });
}

void fsStatFile(const std::string& path, bool recursive, NativeObject* callback, bool async)
{
    FsOperation::start(callback, async, Success::TextAndListingFlag, [path, recursive](FsOperation& operation) {
        const VirtualPath resolved = resolveFsPath(path);
        if (recursive && resolved.kind == VirtualPath::User) {
            const auto names = listDirectory(resolved.diskPath);
            if (!names)
                return operation.fail(FsNoSuchFileOrDirectory);
            FsJson json;
            json.startArray();
            for (const std::string& name : *names) {
                if (const auto record = makeStatRecord(childOf(resolved, name))) {
                    json.string(name);
                    json.raw(record->toJson());
                }
            }
            if (const auto own = makeStatRecord(resolved)) {
                json.string("/");
                json.raw(own->toJson());
            }
            json.endArray();
            operation.text = json.text();
            operation.listing = true;
            return;
        }
        const auto record = makeStatRecord(resolved);
        if (!record)
            return operation.fail(FsNoSuchFileOrDirectory);
        operation.text = record->toJson();
    });
}

void fsUnlink(const std::string& path, NativeObject* callback, bool async)
{
    FsOperation::start(callback, async, Success::Nothing, [path](FsOperation& operation) {
        const VirtualPath resolved = resolveFsPath(path);
        if (!resolved.isFile())
            return operation.fail(resolved.isDirectory() ? FsNotPermitted : FsNoSuchFileOrDirectory);
        if (!resolved.onDisk())
            return operation.fail(FsPermissionDenied);
        if (!FileTool::removeFile(resolved.diskPath))
            operation.fail(FsPermissionDenied);
    });
}

void fsMkdir(const std::string& path, bool recursive, NativeObject* callback, bool async)
{
    FsOperation::start(callback, async, Success::Nothing, [path, recursive](FsOperation& operation) {
        const VirtualPath resolved = resolveFsPath(path);
        if (resolved.kind != VirtualPath::User)
            return operation.fail(FsPermissionDenied);
        if (!recursive && !parentIsDirectory(resolved.diskPath))
            return operation.fail(FsNoSuchFileOrDirectory);
        if (resolved.isFile() || resolved.isDirectory())
            return operation.fail(FsAlreadyExists);
        if (!FileTool::createDirectory(resolved.diskPath))
            operation.fail(FsPermissionDenied);
    });
}

void fsRmdir(const std::string& path, bool recursive, NativeObject* callback, bool async)
{
    FsOperation::start(callback, async, Success::Nothing, [path, recursive](FsOperation& operation) {
        const VirtualPath resolved = resolveFsPath(path);
        if (!resolved.isDirectory())
            return operation.fail(FsNoSuchFileOrDirectory);
        if (resolved.kind != VirtualPath::User || isRoot(resolved))
            return operation.fail(FsPermissionDenied);
        if (!removePath(resolved.diskPath, recursive))
            operation.fail(FsDirectoryNotEmpty);
    });
}

void fsReadDir(const std::string& path, NativeObject* callback, bool async)
{
    FsOperation::start(callback, async, Success::Text, [path](FsOperation& operation) {
        const VirtualPath resolved = resolveFsPath(path);
        if (!resolved.isDirectory())
            return operation.fail(resolved.isFile() ? FsNotADirectory : FsNoSuchFileOrDirectory);
        if (resolved.kind != VirtualPath::User)
            return operation.fail(FsPermissionDenied);
        const auto names = listDirectory(resolved.diskPath);
        if (!names)
            return operation.fail(FsPermissionDenied);
        FsJson json;
        json.startArray();
        for (const std::string& name : *names)
            json.string(name);
        json.endArray();
        operation.text = json.text();
    });
}

void fsGetSavedFileList(NativeObject* callback)
{
    FsOperation::start(callback, true, Success::Text, [](FsOperation& operation) {
        const VirtualPath cache = resolveFsPath("user://cache");
        const auto names = cache.kind == VirtualPath::Cache ? listDirectory(cache.diskPath) : std::nullopt;
        if (!names) {
            operation.bareError = true;
            return operation.fail(FsNoSuchFileOrDirectory);
        }
        FsJson json;
        json.startArray();
        for (const std::string& name : *names) {
            const VirtualPath saved = childOf(cache, name);
            const auto record = makeStatRecord(saved);
            if (!record)
                continue;
            json.startObject();
            json.member("filePath", "user://cache/" + name);
            json.member("size", record->size);
            // The access time: the platform keeps no creation time.
            json.member("createTime", record->lastAccessedTime);
            json.endObject();
        }
        json.endArray();
        operation.text = json.text();
    });
}

void fsRemoveSavedFile(const std::string& path, NativeObject* callback)
{
    FsOperation::start(callback, true, Success::Nothing, [path](FsOperation& operation) {
        const VirtualPath resolved = resolveFsPath(path);
        if (resolved.kind != VirtualPath::Cache || !resolved.isFile() || !FileTool::removeFile(resolved.diskPath))
            operation.fail(FsFileNotExist);
    });
}

void fsCopyFile(const std::string& source, const std::string& destination, NativeObject* callback, bool async)
{
    FsOperation::start(callback, async, Success::Nothing, [source, destination](FsOperation& operation) {
        const VirtualPath from = resolveFsPath(source);
        if (!from.isFile())
            return operation.fail(FsNoSuchFileOrDirectory);
        const VirtualPath to = resolveFsPath(destination);
        if (to.kind != VirtualPath::User)
            return operation.fail(FsPermissionDenied);
        if (!resolveFsPath(parentDirectory(destination)).isDirectory())
            return operation.fail(FsNoSuchFileOrDirectory);
        ByteBuffer bytes;
        if (!readVirtualFile(from, true, bytes) || !writeWhole(to.diskPath, bytes.view()))
            operation.fail(FsPermissionDenied);
    });
}

void fsUnzipFile(const std::string& archive, const std::string& targetDirectory, NativeObject* callback)
{
    // The options are read here, on the main thread.
    const UnzipBounds bounds {uint64_t(std::max<int64_t>(0, RuntimeOptions::getIntOption("unzipMaxBytes", kUnzipMaxBytes))),
                              uint64_t(std::max<int64_t>(0, RuntimeOptions::getIntOption("unzipMaxRatio", kUnzipMaxRatio)))};
    FsOperation::start(callback, true, Success::Nothing, [archive, targetDirectory, bounds](FsOperation& operation) {
        const VirtualPath zip = resolveFsPath(archive);
        if (!zip.isFile())
            return operation.fail(FsNoSuchFileOrDirectory);
        std::string targetPath = targetDirectory;
        if (targetPath.empty() || targetPath.back() != '/')
            targetPath += '/';
        const VirtualPath target = resolveFsPath(targetPath);
        if (target.kind != VirtualPath::User)
            return operation.fail(FsPermissionDenied);
        if (!target.isDirectory())
            return operation.fail(FsNoSuchFileOrDirectory);
        ZipArchive zipArchive;
        uint64_t archiveSize = 0;
        if (!openArchive(zip, zipArchive, archiveSize))
            return; // what could not be opened extracts nothing, as a damaged entry does
        // Refused before anything is written: entries that share their data (one entry's
        // output again under many names), and entries that declare, with the folders their
        // names make, more than the bounds.
        // Each entry is then cut at its declared size, so what is written stays within them.
        const uint64_t limit = unzipLimit(bounds, archiveSize);
        std::vector<std::string> names;
        uint64_t declared = 0;
        for (const std::string& name : zipArchive.entryNames()) {
            // The archive's index already leaves out names that would climb out of the
            // folder; links inside the folder are checked like any script path.
            if (!ZipArchive::isSafeEntryName(name) || !childOf(target, name, "").valid())
                continue;
            // An entry that lies about its size is damaged: skipped, and not counted.
            const std::optional<uint64_t> size = zipArchive.plausibleSize(name);
            if (!size)
                continue;
            declared += std::max<uint64_t>(*size, kUnzipBlockCost);
            names.push_back(name);
        }
        declared += foldersNamed(names) * kUnzipBlockCost;
        if (declared > limit || zipArchive.entriesOverlap(names)) {
            runtimeLog(LogLevel::Error, "unzip refused: %s (%llu bytes for at most %llu, or entries that overlap)", archive.c_str(),
                       static_cast<unsigned long long>(declared), static_cast<unsigned long long>(limit));
            return operation.fail(FsNotPermitted);
        }
        ExtractedFiles written;
        uint64_t total = 0;
        for (const std::string& name : names) {
            const VirtualPath entry = childOf(target, name, "");
            if (!written.makeParentOf(entry.diskPath))
                continue;
            const bool whole = AtomicFile::writeStreamed(entry.diskPath, [&](const AtomicFile::Sink& sink) {
                return zipArchive.streamEntry(name, [&](const void* bytes, size_t length) {
                    total += length;
                    return total <= limit && sink(bytes, length);
                });
            });
            if (whole) {
                written.files.push_back(entry.diskPath);
            } else if (total > limit) {
                written.removeAll();
                return operation.fail(FsNotPermitted);
            }
        }
    });
}

} // namespace tolvan
