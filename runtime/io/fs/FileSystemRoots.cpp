/*
 * Builds the folder paths and their resolved forms into one FsRoots and publishes it through a
 * shared pointer behind a mutex. The object is complete before it is published and const
 * afterwards, so a reader keeps a consistent set even when init or clear replaces it.
 */
#include "runtime/io/fs/FileSystemRoots.h"

#include "runtime/io/FileTool.h"

#include <climits>
#include <cstdlib>
#include <mutex>

namespace tolvan {
namespace {

std::mutex& rootsMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<const FsRoots>& rootsSlot()
{
    static std::shared_ptr<const FsRoots> roots;
    return roots;
}

std::string realFolder(const std::string& folder)
{
    char resolved[PATH_MAX];
    // A folder that does not exist or cannot be resolved gives an empty text.
    return realpath(folder.c_str(), resolved) ? std::string(resolved) : std::string();
}

} // namespace

void FileSystemRoots::init(const std::string& workDirectory)
{
    std::string work = workDirectory;
    // Relative roots would name folders of the process's working directory.
    if (work.empty() || !FileTool::isAbsolutePath(work)) {
        // Roots from an earlier call are dropped too, not kept in use.
        clear();
        return;
    }
    if (work.back() != '/')
        work += '/';
    auto roots = std::make_shared<FsRoots>();
    roots->user = work + "user/";
    roots->cache = work + "cache/";
    roots->tmp = work + "tmp/";
    roots->package = work + "package/";
    roots->subpacks = work + "subpacks/";
    for (const std::string* folder : {&roots->user, &roots->cache, &roots->tmp, &roots->package, &roots->subpacks})
        FileTool::createDirectory(*folder);
    // Resolved only after the folders were created, since realpath fails on a missing one.
    roots->realUser = realFolder(roots->user);
    roots->realCache = realFolder(roots->cache);
    roots->realTmp = realFolder(roots->tmp);
    roots->realPackage = realFolder(roots->package);
    roots->realSubpacks = realFolder(roots->subpacks);
    // Locked only for the swap, so readers do not wait for the disk work above.
    std::lock_guard lock(rootsMutex());
    rootsSlot() = std::move(roots);
}

void FileSystemRoots::clear()
{
    std::lock_guard lock(rootsMutex());
    rootsSlot().reset();
}

std::shared_ptr<const FsRoots> FileSystemRoots::current()
{
    std::lock_guard lock(rootsMutex());
    return rootsSlot();
}

void initFileSystemRoots() { FileSystemRoots::init(FileTool::getWorkDirectory()); }

} // namespace tolvan
