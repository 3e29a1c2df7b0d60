#include "runtime/bootstrap/RuntimeBindings.h"

#include "runtime/bootstrap/TolvanNativeFunctions.h"
#include "runtime/core/ScriptRegistry.h"
#include "runtime/graphics/webgl/WebGLBindings.h"
#include "runtime/dom/DomScriptClasses.h"
#include "runtime/io/fs/FsBindings.h"

#include <vector>

namespace tolvan {
namespace {

std::vector<ScriptRegistration> makeRegistrations()
{
    std::vector<ScriptRegistration> rows;
    // Browser mode: the node classes' refusing constructors on the global object, parents
    // first, so that the browser layer can extend their prototypes.
    for (const ScriptClass* scriptClass : domNodeScriptClasses())
        rows.push_back({ScriptTarget::Global, ScriptMode::BrowserOnly, scriptClass});
    // The WebGL classes on tolvan_native.
    for (const ScriptClass* scriptClass : webGLScriptClasses())
        rows.push_back({ScriptTarget::Native, ScriptMode::Always, scriptClass});
    rows.insert(rows.end(), fsScriptRegistrations().begin(), fsScriptRegistrations().end());
    return rows;
}

} // namespace

const ScriptBindingTable& runtimeScriptBindings()
{
    static const std::vector<ScriptRegistration> registrations = makeRegistrations();
    static ScriptBindingTable table;
    table.runtimeFunctions = &tolvanNativeFunctionSet();
    table.registrations = registrations;
    return table;
}

} // namespace tolvan
