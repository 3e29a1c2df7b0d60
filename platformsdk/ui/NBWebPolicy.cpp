#include "platformsdk/ui/NBWebPolicy.h"

#include "base/StringHelpers.h"

namespace tolvan {

NBWebPolicy::Decision NBWebPolicy::decide(std::string_view url)
{
    if (url.find(kBoxTaskLink) != std::string_view::npos) {
        return Decision::OpenBoxApp;
    }
    // A page may not lead the view to files, scripts or other handlers.
    if (isHttpUrl(url) || url == "about:blank") {
        return Decision::Load;
    }
    return Decision::Refuse;
}

} // namespace tolvan
