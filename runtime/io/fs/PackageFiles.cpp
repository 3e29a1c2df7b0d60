#include "runtime/io/fs/PackageFiles.h"

#include "base/RuntimeLog.h"
#include "platform/AtomicFile.h"
#include "runtime/io/FileTool.h"
#include "runtime/io/fs/FileSystemRoots.h"
#include "runtime/io/fs/FsDisk.h"
#include "runtime/io/fs/VirtualPath.h"

#include <cstdlib>
#include <memory>
#include <string_view>

namespace tolvan {
namespace {

struct FreeBytes {
    void operator()(uint8_t* bytes) const { free(bytes); }
};

// An absolute path as some answer of ours gave it: a file under one of the roots.
bool isInsideRoots(const std::string& path)
{
    const std::shared_ptr<const FsRoots> roots = FileSystemRoots::current();
    if (!roots || path.find('\0') != std::string::npos)
        return false;
    struct Root {
        const std::string& folder;
        const std::string& real;
    };
    const Root table[] = {{roots->user, roots->realUser}, {roots->cache, roots->realCache},
                          {roots->tmp, roots->realTmp}, {roots->package, roots->realPackage},
                          {roots->subpacks, roots->realSubpacks}};
    for (const Root& root : table) {
        if (path.compare(0, root.folder.size(), root.folder) == 0)
            return staysInsideRoot(root.real, root.folder, path);
    }
    return false;
}

} // namespace

bool staticUnzipFile(const std::string& packagePath, std::string& diskPath)
{
    const VirtualPath resolved = resolveFsPath(packagePath);
    if (resolved.kind != VirtualPath::Package || !resolved.inPackage()) {
        runtimeLog(LogLevel::Error, "staticUnzipFile fileExist fail: [%s]", packagePath.c_str());
        return false;
    }
    // The package list checks the entry's declared size before it allocates anything.
    size_t size = 0;
    std::unique_ptr<uint8_t, FreeBytes> bytes(FileTool::packages().readEntry(packagePath, size));
    if (!bytes) {
        runtimeLog(LogLevel::Error, "staticUnzipFile fileExist fail: [%s]", packagePath.c_str());
        return false;
    }
    diskPath = resolved.diskPath;
    if (!makeParentDir(diskPath)) {
        runtimeLog(LogLevel::Error, "staticUnzipFile makeParentDir fail: [%s]", packagePath.c_str());
        return false;
    }
    if (!AtomicFile::write(diskPath, std::string_view(reinterpret_cast<const char*>(bytes.get()), size))) {
        runtimeLog(LogLevel::Error, "staticUnzipFile writeFile fail: [%s]", packagePath.c_str());
        return false;
    }
    return true;
}

std::string diskPathForFile(const std::string& path)
{
    std::string diskPath;
    if (resolveFsPath(path).kind != VirtualPath::Package || !staticUnzipFile(path, diskPath))
        return {};
    return diskPath;
}

std::string toDiskPath(const std::string& path)
{
    if (FileTool::isAbsolutePath(path))
        return isInsideRoots(path) ? path : std::string();
    const VirtualPath resolved = resolveFsPath(path);
    if (!resolved.isFile())
        return {};
    if (resolved.onDisk())
        return resolved.diskPath;
    // A relative path: the package's entry, else a loose file of the main package.
    if (!resolved.inPackage())
        return resolved.diskPath;
    std::string diskPath;
    return staticUnzipFile(path, diskPath) ? diskPath : std::string();
}

bool loadSubpackArchive(const std::string& path)
{
    const std::shared_ptr<const FsRoots> roots = FileSystemRoots::current();
    std::string diskPath;
    bool downloaded = false;
    if (!roots || path.empty() || path.find('\0') != std::string::npos) {
        diskPath.clear();
    } else if (FileTool::isAbsolutePath(path)) {
        downloaded = path.compare(0, roots->subpacks.size(), roots->subpacks) == 0
            && staysInsideRoot(roots->realSubpacks, roots->subpacks, path);
        if (downloaded)
            diskPath = path;
    } else if (FileTool::packageContains(path)) {
        diskPath = diskPathForFile(path);
    }
    if (diskPath.empty()) {
        runtimeLog(LogLevel::Error, "loadArchive refused: %s", path.c_str());
        return false;
    }
    if (!FileTool::loadPackage(FileTool::packages(), diskPath)) {
        runtimeLog(LogLevel::Error, "loadArchive failed: %s", path.c_str());
        // A download that does not open would be reused by every later call: it goes, and
        // the next call downloads it again.
        if (downloaded)
            FileTool::removeFile(diskPath);
        return false;
    }
    return true;
}

} // namespace tolvan
