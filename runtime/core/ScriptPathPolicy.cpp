#include "runtime/core/ScriptPathPolicy.h"

#include "runtime/core/FileHelpers.h"
#include "runtime/core/RuntimeOptions.h"
#include "runtime/io/FileTool.h"

#include <climits>
#include <cstdlib>
#include <string_view>

namespace tolvan {
namespace {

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

// The real path with every link followed, or empty when it does not resolve.
std::string realPath(const std::string& path)
{
    char resolved[PATH_MAX];
    return path.empty() || !realpath(path.c_str(), resolved) ? std::string() : std::string(resolved);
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

} // namespace

bool isScriptPathAllowed(const std::string& path)
{
    if (path.empty() || path.find('\0') != std::string::npos || hasParentComponent(path))
        return false;
    if (!isAbsolutePath(path)) {
        // Package entries are names, not files; a bundle file must stay in the bundle.
        if (FileTool::packageContains(path))
            return true;
        const std::string resources = getResourcePath();
        const std::string real = realPath(resources + "/" + path);
        return real.empty() || isInside(real, resources);
    }
    // A file that does not exist cannot be read either; refusing it changes no answer.
    const std::string real = realPath(path);
    if (real.empty())
        return false;
    const std::string work = FileTool::getWorkDirectory();
    if (!work.empty() && work != "/" && isInside(real, work))
        return true;
    if (isInside(real, getResourcePath()))
        return true;
    const std::string preload = RuntimeOptions::findOptionValue("preloadPath").value_or("");
    return !preload.empty() && isAbsolutePath(preload) && isInside(real, preload);
}

} // namespace tolvan
