#pragma once
// The five folders of the script file system under the work directory: user/, cache/,
// tmp/, package/ and subpacks/. They exist only in mini-game mode; until the player makes
// them (browser mode, or before its start) there are no roots and no script path names a
// file. Any thread reads them; the player sets them on the main thread before scripts run.

#include <memory>
#include <string>

namespace tolvan {

struct FsRoots {
    // Each ends with "/".
    std::string user;
    std::string cache;
    std::string tmp;
    std::string package;
    std::string subpacks;
    // The same folders with every link resolved, for the confinement checks; no trailing "/".
    std::string realUser;
    std::string realCache;
    std::string realTmp;
    std::string realPackage;
    std::string realSubpacks;
};

class FileSystemRoots {
public:
    // Sets the roots below `workDirectory` and creates their folders (a failure shows later,
    // when an operation on that root fails).
    static void init(const std::string& workDirectory);
    static void clear();
    // The roots as they stand; null when none were made.
    static std::shared_ptr<const FsRoots> current();
};

// The roots from the file layer's work directory, as the player calls it at start.
void initFileSystemRoots();

} // namespace tolvan
