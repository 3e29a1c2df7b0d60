#include "platformsdk/ui/NBUrlOpener.h"

#include "base/RuntimeLog.h"
#include "base/StringHelpers.h"
#include "platformsdk/core/NBEndpointTable.h"

#include <algorithm>

namespace tolvan {

namespace {

NBUrlOpener::Launcher& handler()
{
    static NBUrlOpener::Launcher installed;
    return installed;
}

bool hasSchemePrefix(std::string_view url, std::string_view prefix)
{
    return url.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), url.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

} // namespace

void NBUrlOpener::setHandler(Handler handler_)
{
    if (!handler_) {
        handler() = nullptr;
        return;
    }
    handler() = [opened = std::move(handler_)](const std::string& url) {
        opened(url);
        return true;
    };
}

void NBUrlOpener::setLauncher(Launcher launcher)
{
    handler() = std::move(launcher);
}

bool NBUrlOpener::isAllowed(std::string_view url)
{
    if (url.find_first_of(" \t\r\n") != std::string_view::npos) {
        return false;
    }
    // The box scheme as the endpoint table spells it, "tarnBox://" with its separator.
    std::string box = NBEndpointTable::value(NBEndpoint::BoxScheme);
    return isHttpUrl(url) || (!box.empty() && hasSchemePrefix(url, box));
}

bool NBUrlOpener::open(const std::string& url)
{
    if (!isAllowed(url)) {
        runtimeLog(LogLevel::Warning, "refused to open an address outside http, https and the box app");
        return false;
    }
    if (!handler()) {
        return false;
    }
    return handler()(url);
}

} // namespace tolvan
