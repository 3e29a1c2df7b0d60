#pragma once
// Real disk paths for script paths: a game package entry is copied out under the package
// root when a caller needs a file (fonts, uploads, scripts asking for a disk path). What
// these answer is a place to open, not a checked script path: callers that take paths from
// scripts keep their own checks. Synchronous; any thread.

#include <string>

namespace tolvan {

// Writes the package entry `packagePath` to the package root (again on every call, whole or
// not at all) and sets `diskPath`. Logs "staticUnzipFile fileExist fail: [%s]",
// "staticUnzipFile makeParentDir fail: [%s]" or "staticUnzipFile writeFile fail: [%s]".
bool staticUnzipFile(const std::string& packagePath, std::string& diskPath);
// The extracted copy of a package entry; empty for any other path or on failure.
std::string diskPathForFile(const std::string& path);
// The disk path of an existing file: a file under a root as it stands, a package entry
// extracted first; an absolute path only when it lies inside the roots. Empty otherwise.
std::string toDiskPath(const std::string& path);
// Opens a downloaded sub-package as a game package, so that its entries read as package
// paths: `path` is a file of the subpacks root, or a package entry holding the archive.
// Anything else (another file on disk) is refused and logged: a script's path must not make
// the game read archives from elsewhere.
bool loadSubpackArchive(const std::string& path);

} // namespace tolvan
