#include "runtime/core/ExternalInterface.h"

#include "runtime/core/NativeContext.h"
#include "runtime/core/RuntimeLog.h"
#include "runtime/core/ScriptCall.h"
#include "runtime/core/WorkerPool.h"

#include <cstdio>
#include <map>
#include <memory>

namespace tolvan {
namespace {

using SharedHandler = std::shared_ptr<ExternalInterfaceHandler>;

std::map<std::string, SharedHandler>& handlers()
{
    static std::map<std::string, SharedHandler> map;
    return map;
}

std::function<void()>& exitScopeStep()
{
    static std::function<void()> step;
    return step;
}

std::function<void()>& enterScopeStep()
{
    static std::function<void()> step;
    return step;
}

SharedHandler findHandler(const std::string& name)
{
    auto found = handlers().find(name);
    return found == handlers().end() ? nullptr : found->second;
}

} // namespace

void setRuntimeInterface(const std::string& name, ExternalInterfaceHandler handler)
{
    if (!handler) {
        handlers().erase(name);
        return;
    }
    handlers()[name] = std::make_shared<ExternalInterfaceHandler>(std::move(handler));
}

bool hasRuntimeInterface(const std::string& name) { return handlers().count(name) != 0; }

void clearRuntimeInterfaces() { handlers().clear(); }

void setExternalInterfaceScope(std::function<void()> exitScope, std::function<void()> enterScope)
{
    exitScopeStep() = std::move(exitScope);
    enterScopeStep() = std::move(enterScope);
}

void callNativeInterface(const std::string& name, const std::string& value)
{
    SharedHandler handler = findHandler(name);
    if (!handler) {
        runtimeLog(LogLevel::Warning, "%s is not found.", name.c_str());
        return;
    }
    postMainThreadTask([name, value, handler] {
        if (exitScopeStep())
            exitScopeStep()();
        if (SharedHandler counter = findHandler("@interfaceCounter"))
            (*counter)(name);
        (*handler)(value);
        if (enterScopeStep())
            enterScopeStep()();
    });
}

std::string jsonQuote(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('"');
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char escaped[8];
                snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            } else {
                out.push_back(char(c));
            }
        }
    }
    out.push_back('"');
    return out;
}

std::string externalInterfaceMessage(const std::string& name, const std::string& value)
{
    return "{\"functionName\":" + jsonQuote(name) + ",\"value\":" + jsonQuote(value) + "}";
}

void callJsInterface(const std::string& name, const std::string& value, NativeContext* context)
{
    const std::string message = externalInterfaceMessage(name, value);
    if (!context || !context->runtimeObject()) {
        runtimeLog(LogLevel::Warning, "ExternalInterface is unregistered");
        return;
    }
    const ScriptValue args[] = {ScriptValue::fromStringView(message)};
    callJsMethod(context->runtimeObject(), ResultType::Ignore, "invokeCallback", 1, args);
}

void sendStateEvent(const char* state)
{
    callNativeInterface("@onState", std::string("{\"state\":\"") + state + "\"}");
}

void sendErrorEvent(const char* error)
{
    callNativeInterface("@onError", std::string("{\"error\":\"") + error + "\"}");
}

void sendJsErrorEvent(const std::string& text) { callNativeInterface("@onJSError", text); }

} // namespace tolvan
