#include "runtime/core/ScriptRegistry.h"

#include "runtime/core/TolvanNativeFunctions.h"

#include <vector>

namespace tolvan {

std::span<const ScriptRegistration> runtimeScriptRegistrations()
{
    // Browser mode: the DomParser class (ClassOnly), then the DOM element classes on the
    // global object. Then on tolvan_native: Image, CanvasRenderingContext2D; TextInputOp,
    // GameTextInputOp; fs, WebSocket; NativeAudio, NativeVideo; indexedDB; the WebGL classes
    // and GLBatch; the display-list classes.
    static const std::vector<ScriptRegistration> registrations = {
    };
    return registrations;
}

const ScriptFunctionSet& runtimeObjectFunctionSet() { return tolvanNativeFunctionSet(); }

} // namespace tolvan
