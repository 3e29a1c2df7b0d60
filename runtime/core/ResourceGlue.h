#pragma once
// The resource and start-up glue of tolvan_native: reading local resources for scripts,
// running script files, the optional plug-in script of mini-game mode, the mini-game package step, and the two
// calls through which the entry-page loader reports back. Main thread only.

#include <cstdint>
#include <string>

namespace tolvan {

class NativeObject;
class ScriptEngine;

// Reads `path` (type 1: bytes as an ArrayBuffer, else text) and calls the callback's
// "onSuccess" with it, or "onError" with "" when the file is missing or refused. With
// `async` the read runs on a worker and the answer comes in a later frame; otherwise
// before the call returns. Nothing happens without a callback object.
void readResource(const std::string& path, NativeObject* callback, int64_t type, bool async);

// Runs a script file: `url` resolved to its local file through the engine's host (the
// resource resolver), then `runScriptFile` under the URL. Answers whether the script ran (one
// that threw still ran), which decides a script element's "load" or "error".
bool requireScript(ScriptEngine& engine, const std::string& url, const std::string& fallbackCharset = {});
// Runs the local file `path` under the source name `sourceUrl`, when the script path policy
// allows it. Its text is decoded by its byte-order mark, else the charset its cached
// response declared, else `fallbackCharset` (the script element's or the page's), else as
// UTF-8. A missing file logs "%s does not exist.", an empty one "%s is empty.", each with
// the path.
bool runScriptFile(ScriptEngine& engine, const std::string& path, const std::string& sourceUrl,
                   const std::string& fallbackCharset = {});
// The known charset the cached response at `path` declared; empty for other files.
std::string declaredCharset(const std::string& path);

// Runs "plugin.js" of the zip named by the option "pluginPath" under the source URL
// "tolvan://native/plugin.js"; launching goes on whatever happens.
void loadPlugin(ScriptEngine& engine);
// Mini-game mode: packages are not loaded here (the file layer's roots serve the game);
// the step only logs "load package(%s) failed" with the option "Entry".
void loadMiniGamePackage();

// The entry page's URL becomes the resolver's base and opens the stores for it.
void setDocumentLocation(const std::string& url);
// The load-error state with the error's JSON text ({"url":...,"code":...}).
void reportLoadError(const std::string& json);

} // namespace tolvan
