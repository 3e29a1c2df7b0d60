/*
 * Routes named text messages both ways between the game's scripts and the host. A script message
 * is parsed into a name and a value, its handler is looked up, and the call waits in the frame
 * queue; the runtime's own events take the same path from the lookup on. The other direction wraps
 * name and value as JSON and calls the script at once. The handler map and the two scope steps are
 * process-wide state, and queued calls read the steps only when they run.
 */
#include "runtime/core/ExternalInterface.h"

#include "base/FrameTasks.h"
#include "base/RuntimeLog.h"
#include "runtime/core/NativeContext.h"
#include "runtime/core/ScriptCall.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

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

// The returned copy shares ownership, so a handler found here outlives its removal from the map,
// even when it removes itself while running.
SharedHandler findHandler(const std::string& name)
{
    auto found = handlers().find(name);
    return found == handlers().end() ? nullptr : found->second;
}

} // namespace

void setRuntimeInterface(const std::string& name, ExternalInterfaceHandler handler)
{
    // An empty function cannot be called, so storing one means removing the name.
    if (!handler) {
        handlers().erase(name);
        return;
    }
    // A new shared object replaces the old one instead of being assigned into it, so calls already
    // queued still run the handler they were queued with.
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
    // Name, value and handler are copied because the caller's strings may be gone by the drain.
    // The handler is fixed now, while the scope steps and the counter are looked up when the task
    // runs.
    postFrameTask([name, value, handler] {
        if (exitScopeStep())
            exitScopeStep()();
        // The counter is told the name of each handler about to run; without one registered,
        // nothing is counted.
        if (SharedHandler counter = findHandler("@interfaceCounter"))
            (*counter)(name);
        (*handler)(value);
        // Tested afresh, since the handler may have replaced or emptied the steps.
        if (enterScopeStep())
            enterScopeStep()();
    });
}

std::string jsonQuote(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('"');
    // Read as unsigned so that UTF-8 bytes from 0x80 up do not turn negative and fall under the
    // control character test.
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
    // The state goes into the JSON as it stands, so it must hold nothing that needs escaping.
    callNativeInterface("@onState", std::string("{\"state\":\"") + state + "\"}");
}

void sendErrorEvent(const char* error)
{
    callNativeInterface("@onError", std::string("{\"error\":\"") + error + "\"}");
}

void sendJsErrorEvent(const std::string& text) { callNativeInterface("@onJSError", text); }

void sendLoadErrorEvent(const std::string& json)
{
    if (json.empty())
        return;
    // Text that does not parse leaves no object here, so the event goes out with a null url and
    // code "0".
    rapidjson::Document given;
    given.Parse(json.c_str(), json.size());
    rapidjson::Document event(rapidjson::kObjectType);
    auto& allocator = event.GetAllocator();
    rapidjson::Value url;
    // A deep copy, because the event must own its values through its own allocator.
    if (given.IsObject() && given.HasMember("url"))
        url.CopyFrom(given["url"], allocator);
    // A code that is not an integer reads as 0: the event still tells that loading failed.
    int code = 0;
    if (given.IsObject() && given.HasMember("code") && given["code"].IsInt())
        code = given["code"].GetInt();
    char codeText[16];
    snprintf(codeText, sizeof codeText, "%d", code);
    event.AddMember("error", "load", allocator);
    event.AddMember("url", url, allocator);
    event.AddMember("code", rapidjson::Value(codeText, allocator), allocator);
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    event.Accept(writer);
    callNativeInterface("@onError", std::string(buffer.GetString(), buffer.GetSize()));
}

void ExternalInterface(const std::string& message)
{
    rapidjson::Document parsed;
    parsed.Parse(message.c_str(), message.size());
    std::string name;
    std::string value;
    if (parsed.IsObject()) {
        auto found = parsed.FindMember("functionName");
        if (found != parsed.MemberEnd() && found->value.IsString())
            name.assign(found->value.GetString(), found->value.GetStringLength());
        // The value 5 arrives as the text 5; a missing or null value arrives as empty text.
        found = parsed.FindMember("value");
        if (found != parsed.MemberEnd() && found->value.IsString()) {
            value.assign(found->value.GetString(), found->value.GetStringLength());
        } else if (found != parsed.MemberEnd() && !found->value.IsNull()) {
            // A value sent as JSON rather than as text reaches the handler as its JSON text.
            rapidjson::StringBuffer buffer;
            rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
            found->value.Accept(writer);
            value.assign(buffer.GetString(), buffer.GetSize());
        }
    }
    // Unparsable text, a missing name and a name that is not a string all end here too.
    if (name.empty()) {
        runtimeLog(LogLevel::Error, "ExternalInterface: length of functionName is 0.");
        return;
    }
    callNativeInterface(name, value);
}

} // namespace tolvan
