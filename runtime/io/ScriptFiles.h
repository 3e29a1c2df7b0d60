#pragma once
// Local files for scripts: reading a resource for tolvan_native.readResource, and running a
// script file with the charset its response or its page declared. Main thread only.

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

// The local file of a script URL through the resolver of the scripts' network; empty when
// there is no network or the URL resolves to nothing.
std::string resolveScriptUrl(const std::string& url);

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

} // namespace tolvan
