#pragma once
// The launch that every player start runs once the context is initialised: the log file,
// the version line, the bootstrap of the mode, and then the game: the entry page in browser
// mode, the plug-in script and the "launch" hook in mini-game mode.

namespace tolvan {

class iOSNativeContext;

constexpr const char* kRuntimeVersion = "1.0.1";
constexpr const char* kRuntimeBuildId = "b199ebb4";

void launchGame(iOSNativeContext& context);

// Evaluates "plugin.js" from the zip named by the option "pluginPath" as
// "tolvan://native/plugin.js"; a missing option, package or entry is logged and skipped.
void loadPluginScript(iOSNativeContext& context);

} // namespace tolvan
