#include "runtime/io/ScriptPathPolicy.h"

#include "base/FileHelpers.h"
#include "base/RuntimeOptions.h"
#include "runtime/io/FileTool.h"

#include <climits>
#include <cstdlib>
#include <string_view>

namespace tolvan {
namespace {

// The bundle folder scripts may read; the bundle's root holds the deployment's settings.
constexpr const char* kGameFolder = "/game";

bool hasParentComponent(std::string_view path)
{
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        if (path.substr(start, end - start) == "..")
            return true;
        start = end + 1;
    }
    return false;
}

// The real path with every link followed, or empty when it does not resolve. Only
// absolute paths: a relative one would name a file of the process's working directory.
std::string realPath(const std::string& path)
{
    char resolved[PATH_MAX];
    return !isAbsolutePath(path) || !realpath(path.c_str(), resolved) ? std::string() : std::string(resolved);
}

bool isInside(const std::string& real, const std::string& root)
{
    const std::string realRoot = realPath(root);
    if (real.empty() || realRoot.empty())
        return false;
    if (realRoot == "/")
        return false; // a root of "/" would confine nothing
    return real == realRoot || (real.size() > realRoot.size() && real.compare(0, realRoot.size(), realRoot) == 0
                                && real[realRoot.size()] == '/');
}

bool isInsideScriptRoot(const std::string& real)
{
    if (isInside(real, FileTool::getWorkDirectory()))
        return true;
    if (isInside(real, getResourcePath() + kGameFolder))
        return true;
    const std::string preload = RuntimeOptions::findOptionValue("preloadPath").value_or("");
    return isInside(real, preload);
}

ConfinedPath verdict(ConfinedPath::Verdict verdict, std::string path = {}) { return {verdict, std::move(path)}; }

} // namespace

ConfinedPath confineScriptPath(const std::string& path)
{
    using Verdict = ConfinedPath::Verdict;
    if (path.empty() || path.find('\0') != std::string::npos || hasParentComponent(path))
        return verdict(Verdict::Refused);
    // Package entries are names, not files.
    if (!isAbsolutePath(path) && FileTool::packageContains(path))
        return verdict(Verdict::Allowed, path);
    // Any other relative name is a bundle file; it is opened where it was checked.
    const std::string real = realPath(isAbsolutePath(path) ? path : getResourcePath() + "/" + path);
    if (real.empty())
        return verdict(Verdict::Missing);
    return isInsideScriptRoot(real) ? verdict(Verdict::Allowed, real) : verdict(Verdict::Refused);
}

} // namespace tolvan
