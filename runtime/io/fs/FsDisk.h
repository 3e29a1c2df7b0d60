#pragma once
// Folder and removal helpers of the script file system, on disk paths the caller has
// already resolved. Synchronous; any thread.

#include <optional>
#include <string>
#include <vector>

namespace tolvan {

// Removes a file, a link (never what it points to) or an empty folder; with `recursive` a
// folder and everything in it, stopping at the first failure (what went before stays gone).
bool removePath(const std::string& diskPath, bool recursive);
// The path up to its last "/", a trailing "/" not counted: a/b/c and a/b/c/ give a/b; a/,
// abc and /a give "".
std::string parentDirectory(const std::string& path);
// Makes the parent folder of `path` (and its missing parents); logs "mkdir [%s] failed".
bool makeParentDir(const std::string& path);
// The entry names of a folder but "." and "..", in listing order; none when it cannot be
// opened.
std::optional<std::vector<std::string>> listDirectory(const std::string& diskPath);

} // namespace tolvan
