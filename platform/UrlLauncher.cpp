#include "platform/UrlLauncher.h"

#include <gio/gio.h>

namespace tolvan {

bool UrlLauncher::open(const std::string& url)
{
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
        return true;
    }
    // The address may carry a signed query: only the scheme goes to the log.
    g_log("tolvan", G_LOG_LEVEL_WARNING, "no handler opened a %s address: %s", url.substr(0, url.find(':')).c_str(),
          error ? error->message : "unknown error");
    g_clear_error(&error);
    return false;
}

} // namespace tolvan
