#pragma once
// The app's folders. <Library> and <Documents> live under the app's data home:
// $TOLVAN_HOME when set (tests point it at a temporary folder), else $XDG_DATA_HOME/tolvan,
// else ~/.local/share/tolvan. The bundle's resources are $TOLVAN_RESOURCES when set, else
// the resources folder the build assembled. Pictures a game saves go to $TOLVAN_PICTURES when
// set (tests point it at a temporary folder), else to the desktop's Pictures folder.

#include <string>

namespace tolvan {

class AppPaths {
public:
    static std::string dataHome();
    static std::string libraryDir();
    static std::string documentsDir();
    static std::string resourcesDir();
    static std::string picturesDir();

    // Creates `path` and its missing parents with mode 0700; true when it is a directory.
    static bool ensureDirectory(const std::string& path);
};

} // namespace tolvan
