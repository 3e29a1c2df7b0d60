#include "platformsdk/ui/WebEngine.h"

#include <webkit2/webkit2.h>

namespace tolvan {

void WebEngine::prepare()
{
    // The default web context sets the engine up with this thread, and its main loop, as the
    // main ones; no web process starts until a view loads.
    webkit_web_context_get_default();
}

} // namespace tolvan
