#pragma once
// The launch that every player start runs once the context is initialised: the log file,
// the version line, the bootstrap of the mode, and then the game: the entry page in browser
// mode, the plug-in script and the "launch" hook in mini-game mode.

#include <string>

namespace tolvan {

class RuntimeContext;
class ScriptEngine;

constexpr const char* kRuntimeVersion = "1.0.1";
constexpr const char* kRuntimeBuildId = "b199ebb4";

void launchGame(RuntimeContext& context);

// Evaluates "plugin.js" from the zip named by the option "pluginPath" as
// "tolvan://native/plugin.js"; a missing option, package or entry is logged and skipped.
void loadPluginScript(RuntimeContext& context);
// As above, in the given engine.
void loadPlugin(ScriptEngine& engine);
// Mini-game mode: packages are not loaded here (the file layer's roots serve the game);
// the step only logs "load package(%s) failed" with the option "Entry".
void loadMiniGamePackage();

// The entry page's URL becomes the resolver's base and opens the stores for it.
void setDocumentLocation(const std::string& url);
// The load-error state with the error's JSON text ({"url":...,"code":...}).
void reportLoadError(const std::string& json);

} // namespace tolvan
