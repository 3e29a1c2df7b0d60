#pragma once
// The script class "NativeVideo" on tolvan_native: load, play, pause, addEventListener,
// removeEventListener and the properties width, height, volume, currentTime, duration, src,
// videoWidth and videoHeight.

#include <span>

namespace tolvan {

struct ScriptClass;
struct ScriptRegistration;

const ScriptClass& videoScriptClass();
std::span<const ScriptRegistration> videoScriptRegistrations();

} // namespace tolvan
