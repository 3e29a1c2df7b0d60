#pragma once
// Hands addresses from the service to the desktop (the system browser, the box app). Only
// http, https and the box app's scheme leave the SDK: an address from a reply must not start
// arbitrary handlers on the user's machine. The host installs the handler that opens them.

#include <functional>
#include <string>
#include <string_view>

namespace tolvan {

class NBUrlOpener {
public:
    using Handler = std::function<void(const std::string& url)>;

    // A handler that takes every address.
    static void setHandler(Handler handler);
    // One that answers whether something took the address (an uninstalled box app takes
    // none of its addresses).
    using Launcher = std::function<bool(const std::string& url)>;
    static void setLauncher(Launcher launcher);
    // Whether the address may be opened: an http, https or box-app address.
    static bool isAllowed(std::string_view url);
    // Opens an allowed address through the handler; false when refused, when no handler is set
    // or when nothing took it.
    static bool open(const std::string& url);
};

} // namespace tolvan
