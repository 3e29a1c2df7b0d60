/*
 * Owns one JavaScriptCore global context per engine, from setup through script evaluation, input
 * events and garbage collection to teardown. Creating the context installs the console hooks, the
 * runtime object and the host's bindings; events then reach scripts as method calls on that
 * runtime object. A list of live engines lets code that holds only a context find its engine,
 * which is how exception reports reach the right host. Collections and frames also drain the
 * native objects whose wrappers were finalized. Most entry points do nothing while no context
 * exists.
 */
#include "runtime/core/ScriptEngine.h"

#include "base/GrowingBytes.h"
#include "base/PlatformHelpers.h"
#include "base/RuntimeLog.h"
#include "base/TextBuffer.h"
#include "base/TextDecoding.h"
#include "runtime/core/ConsoleHooks.h"
#include "runtime/core/JsStringTable.h"
#include "runtime/core/JsValueHelpers.h"
#include "runtime/core/ScriptCall.h"
#include "runtime/core/ScriptEngineHost.h"
#include "runtime/core/ScriptRegistry.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

// Exported by the engine for collections that must finish before the call returns.
extern "C" void JSSynchronousGarbageCollectForDebugging(JSContextRef context);

namespace tolvan {
namespace {

// A function-local static is built on first use, so an engine constructed during static
// initialization still finds a valid list.
std::vector<ScriptEngine*>& liveEngines()
{
    static std::vector<ScriptEngine*> engines;
    return engines;
}

// Shared by all engines: set while a report runs, so an exception raised by the reporting itself
// is dropped instead of recursing.
bool reportInProgress = false;

} // namespace

ScriptEngine::ScriptEngine(ScriptEngineHost& host) : host_(host) { liveEngines().push_back(this); }

// Tears the context down while the engine is still listed, so `fromContext` can find it for code
// that runs during `destroy`.
ScriptEngine::~ScriptEngine()
{
    if (context_)
        destroy();
    auto& engines = liveEngines();
    engines.erase(std::remove(engines.begin(), engines.end(), this), engines.end());
}

// Creating a group makes JavaScriptCore do its process-wide initialization. The group is not
// needed afterwards and is dropped at once.
void ScriptEngine::prepareProcess() { JSContextGroupRelease(JSContextGroupCreate()); }

ScriptEngine* ScriptEngine::fromContext(JSContextRef context)
{
    if (!context)
        return nullptr;
    auto& engines = liveEngines();
    if (engines.empty())
        return nullptr;
    // Callbacks may receive a context other than the global one, so it is resolved to its global
    // context before comparing. Engines without a context hold null and cannot match.
    JSGlobalContextRef global = JSContextGetGlobalContext(context);
    for (ScriptEngine* engine : engines) {
        if (engine->context_ == global)
            return engine;
    }
    return nullptr;
}

JSObjectRef ScriptEngine::runtimeJsObject() const
{
    return runtimeObject_ ? runtimeObject_->jsObject : nullptr;
}

void ScriptEngine::createGlobalContext()
{
    // A second call keeps the existing context; `destroy` must run before a new one can be made.
    if (context_)
        return;
    // The global object carries no private data: every object with private data in this
    // context is then a native wrapper, which the bindings' this checks rely on.
    JSClassRef globalClass = JSClassCreate(&kJSClassDefinitionEmpty);
    context_ = JSGlobalContextCreateInGroup(nullptr, globalClass);
    // The context keeps its own reference to the class, so the local one can go.
    JSClassRelease(globalClass);
    JSObjectRef global = JSContextGetGlobalObject(context_);

    consoleHooks_ = std::make_unique<ConsoleHooks>();
    consoleHooks_->remoteConsole = host_.boolOption("jsConsole");
    consoleHooks_->passThrough = isDevelopmentBuild();
    JSValueRef console = getNamedProperty(context_, global, "console");
    if (jsValueIsObject(context_, console))
        hookConsole(*consoleHooks_, context_, JSValueToObject(context_, console, nullptr));
    if (host_.boolOption("jsConsole.noLogcat"))
        consoleHooks_->logcat = false;

    initJsStringTable();
    prepareValueEncoding(context_);

    releaseHeldObjects();
    resetHoldFrame();

    bool nativeRender = host_.boolOption("nativeRender");
    host_.setNativeRender(nativeRender);
    setNamedProperty(context_, global, "nativeRender", jsMakeBool(context_, nativeRender));

    const ScriptBindingTable* bindings = host_.scriptBindings();
    // Stands in when the host has no runtime functions, so that `tolvan_native` is still
    // installed. It is read back from the global object by that name just below.
    static const ScriptFunctionSet emptyRuntime = {"tolvan_native", {}};
    installFunctionSet(context_, bindings && bindings->runtimeFunctions ? *bindings->runtimeFunctions : emptyRuntime, global);
    JSValueRef runtimeValue = getNamedProperty(context_, global, "tolvan_native");
    JSObjectRef runtime = jsValueIsObject(context_, runtimeValue) ? JSValueToObject(context_, runtimeValue, nullptr) : nullptr;
    setNamedProperty(context_, runtime, "global", global);
    setNamedProperty(context_, runtime, "nativeConsole", jsMakeBool(context_, true));
    setNamedProperty(context_, runtime, "jsengine", jsStringFromCString(context_, "jsc"));

    NativeObject* handle = toNativeObject(context_, runtime);
    // The handle's own reference is dropped only after `runtimeObject_` has taken the object. If
    // the cast fails, `runtimeObject_` is empty and the dispatch methods return without calling
    // scripts.
    runtimeObject_.assign(dynamic_cast<CoreObject*>(handle));
    NativeObject::unref(handle);

    setNamedProperty(context_, runtime, "nativeGLBatch", jsMakeBool(context_, host_.boolOption("nativeGLBatch")));

    // Runs after the runtime object exists, because rows aimed at `ScriptTarget::Native` are
    // installed on it.
    if (bindings)
        registerBindings(bindings->registrations, global, runtime);

    if (!host_.isMiniGame()) {
        if (NativeObject* parser = host_.domParser())
            setNamedProperty(context_, runtime, "DomParser", toJsObject(context_, parser));
    }
}

void ScriptEngine::registerBindings(std::span<const ScriptRegistration> rows, JSObjectRef global, JSObjectRef runtime)
{
    const bool miniGame = host_.isMiniGame();
    for (const ScriptRegistration& row : rows) {
        if (row.mode == ScriptMode::BrowserOnly && miniGame)
            continue;
        // Any other target gives null: such a row can still register its class, but its function
        // set is skipped for want of an object to hold it.
        JSObjectRef target = row.target == ScriptTarget::Global ? global
            : row.target == ScriptTarget::Native                ? runtime
                                                                : nullptr;
        if (row.scriptClass)
            registerScriptClass(context_, *row.scriptClass, target);
        if (row.functionSet && target)
            installFunctionSet(context_, *row.functionSet, target);
    }
}

// Everything that refers to the context is let go before the context itself is released, and
// `context_` stays set until then because the earlier steps may need it. Calling this twice is
// harmless, as the second call finds no context.
void ScriptEngine::destroy()
{
    if (!context_)
        return;
    unbindAllJsObjects();
    releaseAllHandles();
    releaseHeldObjects();
    runtimeObject_.clear();
    if (consoleHooks_) {
        releaseConsoleHooks(*consoleHooks_);
        consoleHooks_.reset();
    }
    JSGlobalContextRelease(context_);
    context_ = nullptr;
    // Releasing the context can finalize its remaining wrappers, so the drain comes last to cover
    // those too.
    releaseFinalizedObjects();
}

// Passes the touches as a count and three parallel arrays, where index i describes one touch. With
// count 2 and ids 5 and 9 the script receives 2, [5, 9], [x0, x1], [y0, y1]. A count of 0 still
// calls the method, with empty arrays.
void ScriptEngine::dispatchTouches(const char* name, int count, const int64_t* ids, const float* xs, const float* ys)
{
    if (!context_ || !runtimeObject_ || count < 0)
        return;
    // The negative check above must precede this cast: -1 would turn into the largest size_t.
    const size_t n = size_t(count);
    JsArgs idValues(n), xValues(n), yValues(n);
    for (size_t i = 0; i < idValues.size() && i < xValues.size() && i < yValues.size(); ++i) {
        idValues[i] = jsMakeNumber(context_, double(ids[i]));
        xValues[i] = jsMakeNumber(context_, xs[i]);
        yValues[i] = jsMakeNumber(context_, ys[i]);
    }
    const ScriptValue args[] = {
        ScriptValue::fromInt(count),
        ScriptValue::fromRaw(makeJsArray(context_, idValues.size(), idValues.data())),
        ScriptValue::fromRaw(makeJsArray(context_, xValues.size(), xValues.data())),
        ScriptValue::fromRaw(makeJsArray(context_, yValues.size(), yValues.data())),
    };
    callJsMethod(runtimeObject_.get(), ResultType::Ignore, name, 4, args);
}

void ScriptEngine::dispatchKey(const char* name, const std::string& key, const std::string& code, int keyCode,
                               int flags)
{
    if (!context_ || !runtimeObject_)
        return;
    // The views borrow the characters of `key` and `code`, which outlive the synchronous call.
    const ScriptValue args[] = {
        ScriptValue::fromCStringView(key.c_str()),
        ScriptValue::fromCStringView(code.c_str()),
        ScriptValue::fromInt(keyCode),
        ScriptValue::fromInt(flags),
    };
    callJsMethod(runtimeObject_.get(), ResultType::Ignore, name, 4, args);
}

namespace {

JSValueRef evaluateSource(JSGlobalContextRef context, const char* source, const char* sourceUrl, int startLine,
                          JSValueRef* exception)
{
    // JavaScriptCore makes invalid UTF-8 an empty script, and the page would go on without
    // it: repair it as a browser decodes it, and say so once.
    std::string repaired;
    if (source && !isValidUtf8(source)) {
        repaired = decodeText(reinterpret_cast<const uint8_t*>(source), strlen(source)).utf8;
        runtimeLog(LogLevel::Warning, "%s is not valid UTF-8; its invalid bytes became U+FFFD", sourceUrl ? sourceUrl : "script");
        source = repaired.c_str();
    }
    JSStringRef script = JSStringCreateWithUTF8CString(source ? source : "");
    JSStringRef url = sourceUrl ? JSStringCreateWithUTF8CString(sourceUrl) : nullptr;
    // JavaScriptCore returns null when the script throws, so callers test `exception` before using
    // the result.
    JSValueRef result = JSEvaluateScript(context, script, nullptr, url, startLine, exception);
    JSStringRelease(script);
    if (url)
        JSStringRelease(url);
    return result;
}

// Logs which script failed first, then hands the exception to the common report path, whose own
// messages do not name the script's URL separately.
void reportLoadError(ScriptEngine& engine, const char* sourceUrl, JSValueRef exception)
{
    TextBuffer text;
    text.format("load %s error\n", sourceUrl ? sourceUrl : "");
    runtimeLog(LogLevel::Error, "%s", text.c_str());
    engine.host().sendFpsLog(2, text.c_str());
    reportScriptException(engine.globalContext(), exception);
}

} // namespace

// Gives the script's completion value, or an empty `ScriptValue` when there is no context or the
// script throws.
ScriptValue ScriptEngine::evaluate(const char* source, const char* sourceUrl)
{
    if (!context_)
        return {};
    JSValueRef exception = nullptr;
    JSValueRef result = evaluateSource(context_, source, sourceUrl, 0, &exception);
    if (exception) {
        reportLoadError(*this, sourceUrl, exception);
        return {};
    }
    return ScriptValue::fromRaw(result);
}

// Differs from `evaluate` in discarding the result, taking a start line for error positions and
// also showing an uncaught exception on the console.
void ScriptEngine::evaluateReporting(const char* source, const char* sourceUrl, int startLine)
{
    if (!context_)
        return;
    JSValueRef exception = nullptr;
    evaluateSource(context_, source, sourceUrl, startLine, &exception);
    if (exception) {
        reportUncaughtToConsole(*this, exception);
        reportLoadError(*this, sourceUrl, exception);
    }
}

void ScriptEngine::enableConsole(bool on)
{
    // The hooks exist only between context creation and `destroy`; outside that span the host is
    // not told of the change either.
    if (!consoleHooks_)
        return;
    consoleHooks_->remoteConsole = on;
    host_.callNativeInterface("@enableConsole", on ? "true" : "false");
}

// JavaScriptCore may finish this collection after the call returns. Wrappers finalized later are
// picked up by a following `onFrame`.
void ScriptEngine::collectGarbage()
{
    if (!context_)
        return;
    JSGarbageCollect(context_);
    releaseFinalizedObjects();
}

// The collection is complete on return, so the drain right after it covers the wrappers it
// finalized.
void ScriptEngine::collectGarbageNow()
{
    if (!context_)
        return;
    JSSynchronousGarbageCollectForDebugging(context_);
    releaseFinalizedObjects();
}

void ScriptEngine::onFrame()
{
    // A steady clock, in seconds, keeps the intervals immune to changes of the wall clock.
    const double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    if (context_ && quietCollection_.due(now, GrowingBytes::handedBytes())) {
        collectGarbageNow();
        // The byte count is read again because it may have changed during the collection, while
        // `now` is still the time from before it.
        quietCollection_.collected(now, GrowingBytes::handedBytes());
        // `collectGarbageNow` has already drained the finalized objects, so the drain below is not
        // needed on this frame.
        return;
    }
    releaseFinalizedObjects();
}

// Tells the script's `onError` hook first, then the host's log, the runtime log and the host's
// error event. Should `onError` throw, `callJsFunction` comes back here and returns at the guard.
// Without a matching engine only the runtime log gets the text.
void reportScriptException(JSContextRef context, JSValueRef exception)
{
    if (reportInProgress || !context || !exception)
        return;
    reportInProgress = true;
    ScriptEngine* engine = ScriptEngine::fromContext(context);
    if (engine && engine->runtimeObject()) {
        const ScriptValue args[] = {ScriptValue::fromRaw(exception)};
        callJsMethod(engine->runtimeObject(), ResultType::Ignore, "onError", 1, args);
    }
    if (engine)
        engine->host().sendFpsLog(2, jsValueToStdString(context, exception) + "\n");
    std::string text = exceptionText(context, exception);
    runtimeLog(LogLevel::Error, "JS Error: %s", text.c_str());
    if (engine)
        engine->host().sendJsErrorEvent(text);
    reportInProgress = false;
}

} // namespace tolvan
