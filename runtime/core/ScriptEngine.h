#pragma once
// The JavaScriptCore global context of one runtime context: it builds the script world
// (console, nativeRender, tolvan_native with every registered class and function set),
// evaluates scripts, turns script exceptions into the runtime's one error report, forwards
// console output to the log, dispatches touches and keys and tears it all down again. Main thread
// only; one engine per runtime context.

#include "runtime/core/CoreObject.h"
#include "runtime/core/QuietCollection.h"
#include "runtime/core/ScriptRef.h"
#include "runtime/core/ScriptTypes.h"
#include "runtime/core/ScriptValue.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace tolvan {

struct ConsoleHooks;
class ScriptEngineHost;
struct ScriptRegistration;

class ScriptEngine {
public:
    explicit ScriptEngine(ScriptEngineHost& host);
    // Tears down what destroy() did not.
    virtual ~ScriptEngine();
    ScriptEngine(const ScriptEngine&) = delete;
    ScriptEngine& operator=(const ScriptEngine&) = delete;

    virtual void createGlobalContext();
    virtual void destroy();
    // Calls the runtime object's touch hook `name` with the count and arrays of ids, xs, ys.
    virtual void dispatchTouches(const char* name, int count, const int64_t* ids, const float* xs, const float* ys);
    // Calls the runtime object's key hook `name` with the key, its code, key code and flags.
    void dispatchKey(const char* name, const std::string& key, const std::string& code, int keyCode, int flags);
    // The result as a raw value (valid until the engine next runs); undefined on an exception.
    virtual ScriptValue evaluate(const char* source, const char* sourceUrl);
    virtual void evaluateReporting(const char* source, const char* sourceUrl, int startLine);
    virtual void enableConsole(bool on);
    // Asks the collector to run soon.
    virtual void collectGarbage();
    // Once per frame: objects whose wrappers were collected lose their last bound reference, and
    // the engine collects when storage handed to it may lie dropped in a quiet page
    // (QuietCollection).
    virtual void onFrame();

    // A full collection now, with finalized objects released (memory warnings, tests).
    void collectGarbageNow();

    JSGlobalContextRef globalContext() const { return context_; }
    // The `tolvan_native` object and its handle, the target of every native-to-script hook.
    JSObjectRef runtimeJsObject() const;
    CoreObject* runtimeObject() const { return runtimeObject_.get(); }
    ScriptEngineHost& host() const { return host_; }
    ConsoleHooks* consoleHooks() const { return consoleHooks_.get(); }

    // The engine whose global context `context` belongs to, or null.
    static ScriptEngine* fromContext(JSContextRef context);
    // Starts JavaScriptCore's process-wide state, which the first virtual machine otherwise
    // pays for (some 20 ms). A host calls it on the main thread, early, while other start-up
    // work runs elsewhere; later calls cost a small machine made and dropped.
    static void prepareProcess();

private:
    void registerBindings(std::span<const ScriptRegistration> rows, JSObjectRef global, JSObjectRef runtimeObject);

    ScriptEngineHost& host_;
    std::unique_ptr<ConsoleHooks> consoleHooks_;
    JSGlobalContextRef context_ = nullptr;
    ScriptRef<CoreObject> runtimeObject_;
    QuietCollection quietCollection_;
};

// The single path of every script exception that native code catches: the script hook
// "onError", the FPS panel, the "JS Error: %s" log line and the "@onJSError" event. An
// exception raised while reporting is not reported.
void reportScriptException(JSContextRef context, JSValueRef exception);

} // namespace tolvan
