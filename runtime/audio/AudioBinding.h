#pragma once
// The script class "NativeAudio" on tolvan_native: load, play, pause, stop, destroy,
// onLoadError, setCallbackObject, onSetTimeCallback and the properties duration,
// currentTime, volume, autoplay, loop, paused and buffered.

#include <span>

namespace tolvan {

struct ScriptClass;
struct ScriptRegistration;

const ScriptClass& audioScriptClass();
std::span<const ScriptRegistration> audioScriptRegistrations();

} // namespace tolvan
