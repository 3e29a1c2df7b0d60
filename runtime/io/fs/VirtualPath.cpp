#include "runtime/io/fs/VirtualPath.h"

#include "base/FileHelpers.h"
#include "runtime/io/FileTool.h"
#include "runtime/io/fs/FileSystemRoots.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <sys/stat.h>
#include <vector>

namespace tolvan {
namespace {

constexpr std::string_view kScheme = "user://";

bool hasParentSegment(std::string_view path)
{
    size_t start = 0;
    for (;;) {
        const size_t end = path.find('/', start);
        if (path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start) == "..")
            return true;
        if (end == std::string_view::npos)
            return false;
        start = end + 1;
    }
}

// "." segments go, ".." takes the segment before it with it (and never climbs above the
// start); empty segments stay.
std::string foldInnerPath(std::string_view inner)
{
    std::vector<std::string_view> kept;
    size_t start = 0;
    for (;;) {
        const size_t end = inner.find('/', start);
        const std::string_view segment = inner.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (segment == "..") {
            if (!kept.empty())
                kept.pop_back();
        } else if (segment != ".") {
            kept.push_back(segment);
        }
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    std::string folded;
    for (size_t i = 0; i < kept.size(); ++i) {
        if (i)
            folded += '/';
        folded += kept[i];
    }
    return folded;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

bool isInsideReal(const std::string& real, const std::string& realRoot)
{
    return real == realRoot
        || (real.size() > realRoot.size() && real.compare(0, realRoot.size(), realRoot) == 0 && real[realRoot.size()] == '/');
}

VirtualPath invalid(const std::string& path) { return {VirtualPath::Invalid, path, path}; }

struct RootFolders {
    const std::string* folder = nullptr;
    const std::string* real = nullptr;
};

RootFolders rootFolders(const FsRoots& roots, VirtualPath::Kind kind)
{
    switch (kind) {
    case VirtualPath::Package: return {&roots.package, &roots.realPackage};
    case VirtualPath::User: return {&roots.user, &roots.realUser};
    case VirtualPath::Cache: return {&roots.cache, &roots.realCache};
    case VirtualPath::Tmp: return {&roots.tmp, &roots.realTmp};
    default: return {};
    }
}

} // namespace

bool staysInsideRoot(const std::string& realRoot, const std::string& root, const std::string& diskPath)
{
    if (realRoot.empty() || diskPath.compare(0, root.size(), root) != 0)
        return false;
    std::string walked = root;
    if (!walked.empty() && walked.back() == '/')
        walked.pop_back();
    std::string_view rest = std::string_view(diskPath).substr(root.size());
    while (!rest.empty()) {
        const size_t end = rest.find('/');
        const std::string_view segment = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (segment.empty() || segment == ".")
            continue;
        if (segment == "..")
            return false;
        walked += '/';
        walked += segment;
        struct stat info {};
        if (lstat(walked.c_str(), &info) != 0)
            return true; // nothing below a missing part exists either
        if (!S_ISLNK(info.st_mode))
            continue;
        // A link is followed only when it ends inside the root; a dangling one could make
        // a write create its target anywhere.
        char resolved[PATH_MAX];
        if (!realpath(walked.c_str(), resolved) || !isInsideReal(resolved, realRoot))
            return false;
    }
    return true;
}

VirtualPath resolveFsPath(const std::string& path)
{
    const std::shared_ptr<const FsRoots> roots = FileSystemRoots::current();
    if (!roots || path.empty() || path.find('\0') != std::string::npos)
        return invalid(path);

    VirtualPath resolved;
    if (path.compare(0, kScheme.size(), kScheme) == 0) {
        std::string_view rest = std::string_view(path).substr(kScheme.size());
        rest = rest.substr(0, rest.find('#'));
        rest = rest.substr(0, rest.find('?'));
        const size_t slash = rest.find('/');
        const std::string_view authority = rest.substr(0, slash);
        const std::string inner = slash != std::string_view::npos ? foldInnerPath(rest.substr(slash + 1)) : std::string();
        const std::pair<const char*, VirtualPath::Kind> authorities[] = {
            {"user", VirtualPath::User}, {"cache", VirtualPath::Cache}, {"tmp", VirtualPath::Tmp}};
        for (const auto& [name, kind] : authorities) {
            if (equalsIgnoringCase(authority, name))
                resolved = {kind, path, *rootFolders(*roots, kind).folder + inner};
        }
    } else if (!FileTool::isAbsolutePath(path) && !hasParentSegment(path)) {
        resolved = {VirtualPath::Package, path, roots->package + path};
    }
    if (!resolved.valid() || !staysInsideItsRoot(resolved, *roots))
        return invalid(path);
    return resolved;
}

bool staysInsideItsRoot(const VirtualPath& path, const FsRoots& roots)
{
    const RootFolders root = rootFolders(roots, path.kind);
    return root.folder && staysInsideRoot(*root.real, *root.folder, path.diskPath);
}

bool VirtualPath::inPackage() const { return kind == Package && FileTool::packageContains(path); }

bool VirtualPath::isFile() const
{
    switch (kind) {
    case Package: return inPackage() || isRegularFile(diskPath);
    case User:
    case Cache:
    case Tmp: return isRegularFile(diskPath);
    default: return false;
    }
}

bool VirtualPath::isDirectory() const { return onDisk() && tolvan::isDirectory(diskPath); }

bool readVirtualFile(const VirtualPath& path, bool binary, ByteBuffer& out)
{
    out.clear();
    if (!path.valid())
        return false;
    if (path.inPackage()) {
        size_t size = 0;
        uint8_t* data = FileTool::packages().readEntry(path.path, size);
        if (!data)
            return false;
        // The entry's NUL stays after the data, outside the counted bytes.
        out.adopt(data, size);
        return true;
    }
    if (!isRegularFile(path.diskPath))
        return false;
    out = binary ? FileTool::readFileData(path.diskPath) : FileTool::readFileText(path.diskPath);
    return true;
}

} // namespace tolvan
