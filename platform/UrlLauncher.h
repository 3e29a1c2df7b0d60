#pragma once
// Hands an address to the desktop: the default handler of its scheme (the browser for web
// addresses, a registered app for its own scheme). Callers decide which addresses may go.

#include <string>

namespace tolvan {

class UrlLauncher {
public:
    // False when no handler took it.
    static bool open(const std::string& url);
};

} // namespace tolvan
