#include "runtime/core/ScriptRegistry.h"

#include "runtime/io/DomScriptClasses.h"

#include <vector>

namespace tolvan {

std::span<const ScriptRegistration> runtimeScriptRegistrations()
{
    // Browser mode: the DomParser class (ClassOnly), then the DOM element classes on the
    // global object. Then on tolvan_native: Image, CanvasRenderingContext2D; TextInputOp,
    // GameTextInputOp; fs, WebSocket; NativeAudio, NativeVideo; indexedDB; the WebGL classes
    // and GLBatch; the display-list classes.
    static const std::vector<ScriptRegistration> registrations = {
        {ScriptTarget::ClassOnly, ScriptMode::BrowserOnly, &domParserClass},
        {ScriptTarget::Global, ScriptMode::BrowserOnly, &htmlNodeClass},
        {ScriptTarget::Global, ScriptMode::BrowserOnly, &htmlTextClass},
        {ScriptTarget::Global, ScriptMode::BrowserOnly, &htmlElementClass},
        {ScriptTarget::Global, ScriptMode::BrowserOnly, &htmlAnchorElementClass},
        {ScriptTarget::Global, ScriptMode::BrowserOnly, &htmlCanvasElementClass},
        {ScriptTarget::Global, ScriptMode::BrowserOnly, &htmlVideoElementClass},
        {ScriptTarget::Global, ScriptMode::BrowserOnly, &htmlInputElementClass},
        {ScriptTarget::Global, ScriptMode::BrowserOnly, &htmlTextareaElementClass},
        {ScriptTarget::Global, ScriptMode::BrowserOnly, &htmlScriptElementClass},
    };
    return registrations;
}

const ScriptFunctionSet& runtimeObjectFunctionSet()
{
    static const ScriptFunctionSet functions = {"tolvan_native", {}};
    return functions;
}

} // namespace tolvan
