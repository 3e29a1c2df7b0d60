#include "runtime/core/ConsoleHooks.h"

#include "base/RuntimeLog.h"
#include "runtime/core/JsValueHelpers.h"
#include "runtime/core/ScriptCall.h"
#include "runtime/core/ScriptEngine.h"
#include "runtime/core/ScriptEngineHost.h"

#include <string>
#include <vector>

namespace tolvan {
namespace {

const char* const kindNames[ConsoleHooks::KindCount] = {"debug", "info", "log", "warn", "error"};
// The script console level of each kind: debug, info and log, warn, error.
const int kindLevels[ConsoleHooks::KindCount] = {0, 1, 1, 2, 3};

void sendRemoteRecord(ScriptEngine& engine, JSContextRef context, JSObjectRef record)
{
    JSValueRef exception = nullptr;
    std::string json = jsValueToJson(context, record, &exception);
    if (exception) {
        runtimeLog(LogLevel::Error, "JS Error: %s", exceptionText(context, exception).c_str());
        return;
    }
    engine.host().remoteConsoleSink(json);
}

JSValueRef consoleCall(int kind, JSContextRef context, JSObjectRef thisObject, size_t count, const JSValueRef* args)
{
    if (!count)
        return jsMakeUndefined(context);
    ScriptEngine* engine = ScriptEngine::fromContext(context);
    ConsoleHooks* hooks = engine ? engine->consoleHooks() : nullptr;
    if (!hooks)
        return jsMakeUndefined(context);
    std::string stack;
    if (kind == 4 && hooks->remoteConsole)
        stack = captureStackText(context, 1);
    if (hooks->logcat) {
        std::string line;
        for (size_t i = 0; i < count; ++i) {
            if (i)
                line += ' ';
            line += jsValueToStdString(context, args[i]);
        }
        jsConsoleLog(kindLevels[kind], line);
    }
    if (hooks->passThrough && hooks->saved[kind])
        callFunction(context, hooks->saved[kind], thisObject, count, args);
    if (hooks->remoteConsole) {
        JSObjectRef record = makePlainObject(context);
        setNamedProperty(context, record, "type", jsStringFromCString(context, kindNames[kind]));
        std::vector<ScriptValue> raw;
        raw.reserve(count);
        for (size_t i = 0; i < count; ++i)
            raw.push_back(ScriptValue::fromRaw(args[i]));
        ScriptValue encoded = callJsMethod(engine->runtimeObject(), ResultType::Raw, "encodeArgs", raw.size(), raw.data());
        if (jsValueIsObject(context, encoded.raw()))
            setNamedProperty(context, record, "args", encoded.raw());
        else if (encoded.raw() && JSValueIsNull(context, encoded.raw()))
            setNamedProperty(context, record, "args", jsMakeUndefined(context));
        if (kind == 4)
            setNamedProperty(context, record, "stack", jsMakeString(context, stack));
        sendRemoteRecord(*engine, context, record);
    }
    return jsMakeUndefined(context);
}

template <int Kind>
JSValueRef consoleCallback(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t count,
                           const JSValueRef arguments[], JSValueRef*)
{
    return consoleCall(Kind, context, thisObject, count, arguments);
}

const JSObjectCallAsFunctionCallback kindCallbacks[ConsoleHooks::KindCount] = {
    consoleCallback<0>, consoleCallback<1>, consoleCallback<2>, consoleCallback<3>, consoleCallback<4>,
};

} // namespace

void hookConsole(ConsoleHooks& hooks, JSContextRef context, JSObjectRef console)
{
    if (hooks.console || !console)
        return;
    hooks.context = JSContextGetGlobalContext(context);
    hooks.console = console;
    JSValueProtect(context, console);
    for (int kind = 0; kind < ConsoleHooks::KindCount; ++kind) {
        JSValueRef member = getNamedProperty(context, console, kindNames[kind]);
        if (!jsValueIsObject(context, member))
            continue;
        JSObjectRef function = JSValueToObject(context, member, nullptr);
        if (!function || !JSObjectIsFunction(context, function))
            continue;
        JSValueProtect(context, function);
        hooks.saved[kind] = function;
        setNamedProperty(context, console, kindNames[kind], makeJsFunction(context, kindNames[kind], kindCallbacks[kind]));
    }
}

void releaseConsoleHooks(ConsoleHooks& hooks)
{
    if (!hooks.context)
        return;
    for (JSObjectRef& function : hooks.saved) {
        if (function)
            JSValueUnprotect(hooks.context, function);
        function = nullptr;
    }
    if (hooks.console)
        JSValueUnprotect(hooks.context, hooks.console);
    hooks.console = nullptr;
    hooks.context = nullptr;
}

void reportUncaughtToConsole(ScriptEngine& engine, JSValueRef exception)
{
    ConsoleHooks* hooks = engine.consoleHooks();
    JSContextRef context = engine.globalContext();
    if (!hooks || !hooks->remoteConsole || !context)
        return;
    std::string stack = captureStackText(context, 1);
    JSObjectRef record = makePlainObject(context);
    setNamedProperty(context, record, "type", jsStringFromCString(context, "error"));
    JSValueRef message = jsMakeString(context, "Uncaught " + jsValueToStdString(context, exception));
    setNamedProperty(context, record, "args", makeJsArray(context, 1, &message));
    setNamedProperty(context, record, "stack", jsMakeString(context, stack));
    sendRemoteRecord(engine, context, record);
}

} // namespace tolvan
