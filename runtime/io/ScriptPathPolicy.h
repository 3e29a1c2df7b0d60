#pragma once
// Which files a script may name. Scripts come from the network, so a path they give is
// confined to the game's own places: the work directory, the game folder of the bundle
// ("game/"; the bundle's other files hold the deployment's settings and keys), the preload
// folder the host configured, and the open game packages. ".." components, absolute paths
// elsewhere and symbolic links that lead out are refused. Any thread.

#include <string>

namespace tolvan {

// What a script's path names: the one file to open, or why there is none. Callers open
// `path` and nothing else, so what was checked is what is read.
struct ConfinedPath {
    enum class Verdict { Allowed, Missing, Refused };

    Verdict verdict = Verdict::Refused;
    // Allowed: a package entry keeps its name; a file on disk is its absolute real path.
    std::string path;

    bool allowed() const { return verdict == Verdict::Allowed; }
    bool refused() const { return verdict == Verdict::Refused; }
};

ConfinedPath confineScriptPath(const std::string& path);

} // namespace tolvan
