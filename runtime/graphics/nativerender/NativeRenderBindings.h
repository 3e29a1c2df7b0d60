#pragma once
// The display list's script classes on tolvan_native, registered whatever the option
// "nativeRender" says: NrNode, NativeBitmapData, NativeFilter, NativeRenderBuffer.

#include <span>

namespace tolvan {

struct ScriptClass;
struct ScriptRegistration;

const ScriptClass& nrNodeScriptClass();
const ScriptClass& nativeBitmapDataScriptClass();
const ScriptClass& nativeFilterScriptClass();
const ScriptClass& nativeRenderBufferScriptClass();
std::span<const ScriptRegistration> nativeRenderScriptRegistrations();

} // namespace tolvan
