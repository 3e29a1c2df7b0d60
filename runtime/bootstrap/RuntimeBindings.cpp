#include "runtime/bootstrap/RuntimeBindings.h"

#include "runtime/audio/AudioBinding.h"
#include "runtime/bootstrap/TextInputFunctions.h"
#include "runtime/bootstrap/TolvanNativeFunctions.h"
#include "runtime/core/ScriptRegistry.h"
#include "runtime/dom/DomScriptClasses.h"
#include "runtime/graphics/canvas2d/CanvasBindings.h"
#include "runtime/graphics/glbatch/GLBatchBindings.h"
#include "runtime/graphics/nativerender/NativeRenderBindings.h"
#include "runtime/graphics/webgl/WebGLBindings.h"
#include "runtime/io/fs/FsBindings.h"
#include "runtime/io/indexeddb/IndexedDbBinding.h"
#include "runtime/io/websocket/WebSocketBinding.h"
#include "runtime/video/VideoBinding.h"

#include <vector>

namespace tolvan {
namespace {

std::vector<ScriptRegistration> makeRegistrations()
{
    std::vector<ScriptRegistration> rows;
    // Each subsystem's rows, in the order they join the script world.
    const std::span<const ScriptRegistration> subsystems[] = {
        domScriptRegistrations(), canvasScriptRegistrations(), webGLScriptRegistrations(), glBatchScriptRegistrations(),
        fsScriptRegistrations(),
        indexedDbScriptRegistrations(), webSocketScriptRegistrations(), audioScriptRegistrations(),
        videoScriptRegistrations(),
        textInputScriptRegistrations(),
        nativeRenderScriptRegistrations(),
    };
    for (std::span<const ScriptRegistration> subsystem : subsystems)
        rows.insert(rows.end(), subsystem.begin(), subsystem.end());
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
