#include "platform/AppPaths.h"

#include <glib.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvan {
namespace {

std::string env(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value ? value : "";
}

std::string withHome(const std::string& folder)
{
    std::string home = AppPaths::dataHome();
    std::string path = home + "/" + folder;
    AppPaths::ensureDirectory(path);
    return path;
}

} // namespace

std::string AppPaths::dataHome()
{
    if (auto home = env("TOLVAN_HOME"); !home.empty())
        return home;
    if (auto xdg = env("XDG_DATA_HOME"); !xdg.empty())
        return xdg + "/tolvan";
    if (auto home = env("HOME"); !home.empty())
        return home + "/.local/share/tolvan";
    return "/tmp/tolvan-" + std::to_string(getuid());
}

std::string AppPaths::libraryDir() { return withHome("Library"); }

std::string AppPaths::documentsDir() { return withHome("Documents"); }

std::string AppPaths::resourcesDir()
{
    if (auto resources = env("TOLVAN_RESOURCES"); !resources.empty())
        return resources;
    return TOLVAN_DEFAULT_RESOURCE_DIR;
}

std::string AppPaths::picturesDir()
{
    if (auto pictures = env("TOLVAN_PICTURES"); !pictures.empty())
        return pictures;
    // GLib reads the desktop's user folders once per process.
    if (const char* pictures = g_get_user_special_dir(G_USER_DIRECTORY_PICTURES))
        return pictures;
    return std::string(g_get_home_dir()) + "/Pictures";
}

bool AppPaths::ensureDirectory(const std::string& path)
{
    namespace fs = std::filesystem;
    std::error_code error;
    if (fs::is_directory(path, error))
        return true;
    fs::path partial;
    for (const auto& part : fs::path(path)) {
        partial /= part;
        if (part.empty() || fs::is_directory(partial, error))
            continue;
        if (mkdir(partial.c_str(), 0700) != 0 && !fs::is_directory(partial, error))
            return false;
    }
    return fs::is_directory(path, error);
}

} // namespace tolvan
