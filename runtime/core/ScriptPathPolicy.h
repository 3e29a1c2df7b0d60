#pragma once
// Which files a script may name. Scripts come from the network, so a path they give is
// confined to the game's own places: the work directory, the bundle's resources, the
// preload folder the host configured, and the open game packages. ".." components,
// absolute paths elsewhere and symbolic links that lead out are refused. Any thread.

#include <string>

namespace tolvan {

bool isScriptPathAllowed(const std::string& path);

} // namespace tolvan
