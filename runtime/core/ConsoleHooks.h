#pragma once
// The script console, hooked: console lines go to the runtime log at their level, and, as
// set up, to the console functions the engine had before (development builds) and to
// remote-console records.

#include "runtime/core/ScriptTypes.h"

namespace tolvan {

class ScriptEngine;

struct ConsoleHooks {
    // In hooking order: debug, info, log, warn, error.
    static constexpr int KindCount = 5;

    JSGlobalContextRef context = nullptr;
    JSObjectRef console = nullptr;           // protected while the record lives
    JSObjectRef saved[KindCount] = {};       // protected; null where no function was
    bool logcat = true;
    bool passThrough = false;
    bool remoteConsole = false;
};

// Replaces each of the console's functions by a native one of the same name. Once per record.
void hookConsole(ConsoleHooks& hooks, JSContextRef context, JSObjectRef console);
// Unprotects what the record kept.
void releaseConsoleHooks(ConsoleHooks& hooks);
// The remote-console record of an exception that escaped a script run.
void reportUncaughtToConsole(ScriptEngine& engine, JSValueRef exception);

} // namespace tolvan
