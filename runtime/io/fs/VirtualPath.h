#pragma once
// A path as a script of the file system names it, resolved to its place on disk:
//   "user://user/...", "user://cache/...", "user://tmp/..."  a file under that root;
//   a relative path without ".."                            a game package entry, whose
//                                                            copies live under the package root
//                                                            (read-only to scripts);
//   anything else (another authority, an absolute path, ".." segments, a NUL)  invalid.
// A resolved path never leaves its root: ".." cannot climb above it, and a path through a
// symbolic link that leads out (or nowhere) is invalid. Without roots every path is invalid.
// Synchronous; any thread.

#include "base/ByteBuffer.h"

#include <cstdint>
#include <string>

namespace tolvan {

struct FsRoots;

struct VirtualPath {
    enum Kind : int32_t { Package = 0, User = 1, Cache = 2, Tmp = 3, Invalid = 4 };

    Kind kind = Invalid;
    // As the caller gave it.
    std::string path;
    // Where it lies on disk; the input itself for an invalid path, which is never opened.
    std::string diskPath;

    bool valid() const { return kind != Invalid; }
    bool onDisk() const { return kind == User || kind == Cache || kind == Tmp; }
    // A package entry of that name, or a regular file at the disk path (for a relative path,
    // a loose file of the main package, which scripts cannot write).
    bool isFile() const;
    // A folder under the user, cache or tmp root.
    bool isDirectory() const;
    // Whether a package holds it (relative paths only).
    bool inPackage() const;
};

VirtualPath resolveFsPath(const std::string& path);

// The whole content: a package entry as stored (a NUL kept after it), or the file at the
// disk path, as text without a leading UTF-8 byte-order mark (and with a NUL) unless
// `binary`. False when there is nothing to read; an empty file reads as no bytes.
bool readVirtualFile(const VirtualPath& path, bool binary, ByteBuffer& out);

// Whether `diskPath`, which begins with `root` (whose resolved form is `realRoot`), stays
// inside it: no ".." segment, and every link on the way resolves inside the root.
bool staysInsideRoot(const std::string& realRoot, const std::string& root, const std::string& diskPath);
// The same for the root of the path's kind; false for an invalid path.
bool staysInsideItsRoot(const VirtualPath& path, const FsRoots& roots);

} // namespace tolvan
