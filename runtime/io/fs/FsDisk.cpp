/*
 * Lists, removes and prepares folders through POSIX directory calls and FileTool. Recursive
 * removal takes its names from listDirectory and calls itself on each entry, children before their
 * folder; makeParentDir gets its folder from parentDirectory's purely textual cut. Failures come
 * back as return values.
 */
#include "runtime/io/fs/FsDisk.h"

#include "base/RuntimeLog.h"
#include "runtime/io/FileTool.h"

#include <cstdio>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>

namespace tolvan {
namespace {

struct DirCloser {
    // unique_ptr skips its deleter for null, so a failed opendir never reaches closedir.
    void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

} // namespace

std::optional<std::vector<std::string>> listDirectory(const std::string& diskPath)
{
    DirHandle dir(opendir(diskPath.c_str()));
    if (!dir)
        return std::nullopt;
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    return names;
}

bool removePath(const std::string& diskPath, bool recursive)
{
    struct stat info {};
    // lstat: a link inside the tree is removed itself, never followed out of it.
    if (lstat(diskPath.c_str(), &info) != 0)
        return false;
    if (!S_ISDIR(info.st_mode) || !recursive)
        return ::remove(diskPath.c_str()) == 0;
    // The listing is complete and its handle closed before anything is removed, so deletions
    // cannot disturb readdir and deep trees hold no chain of open folders.
    const std::optional<std::vector<std::string>> names = listDirectory(diskPath);
    if (!names)
        return false;
    for (const std::string& name : *names) {
        if (!removePath(diskPath + "/" + name, true))
            return false;
    }
    return ::remove(diskPath.c_str()) == 0;
}

std::string parentDirectory(const std::string& path)
{
    if (path.empty())
        return {};
    size_t slash = path.rfind('/');
    // For a/b/c/ the slash at 5 is last, so the search resumes from 4 and finds 3, leaving a/b.
    if (slash != std::string::npos && slash != 0 && slash == path.size() - 1)
        slash = path.rfind('/', slash - 1);
    if (slash == std::string::npos)
        return {};
    return path.substr(0, slash);
}

bool makeParentDir(const std::string& path)
{
    const std::string parent = parentDirectory(path);
    if (FileTool::isDirectoryExist(parent))
        return true;
    if (FileTool::createDirectory(parent))
        return true;
    runtimeLog(LogLevel::Error, "mkdir [%s] failed", parent.c_str());
    return false;
}

} // namespace tolvan
