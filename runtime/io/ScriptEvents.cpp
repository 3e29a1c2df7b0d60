#include "runtime/io/ScriptEvents.h"

#include "runtime/core/JsValueHelpers.h"
#include "runtime/core/NativeObject.h"
#include "runtime/core/ScriptCall.h"
#include "runtime/core/ScriptValue.h"

namespace tolvan {

void fireEventWithStringAndBuffer(NativeObject* target, JsStringIndex index, const std::string& text,
                                  const uint8_t* bytes, size_t length)
{
    if (!target)
        return;
    // The engine copies the bytes into its own ArrayBuffer: the script never holds ours.
    ScriptValue args[] = {ScriptValue::fromStringView(text), ScriptValue::fromBytesView(bytes, length)};
    callJsMethodByIndex(target, ResultType::Ignore, index, 2, args);
}

void fireEventWithStrings(NativeObject* target, JsStringIndex index, const std::string& first, const std::string& second)
{
    if (!target)
        return;
    ScriptValue args[] = {ScriptValue::fromStringView(first), ScriptValue::fromStringView(second)};
    callJsMethodByIndex(target, ResultType::Ignore, index, 2, args);
}

void callJsMethodWithString(NativeObject* target, const char* name, const std::string& text)
{
    if (!target)
        return;
    ScriptValue args[] = {ScriptValue::fromStringView(text)};
    callJsMethod(target, ResultType::Ignore, name, 1, args);
}

bool hasJsMethod(NativeObject* target, const char* name)
{
    if (!target || !target->jsObject)
        return false;
    JSContextRef context = target->jsContext;
    JSValueRef member = getNamedProperty(context, target->jsObject, name);
    JSObjectRef function = jsValueIsObject(context, member) ? JSValueToObject(context, member, nullptr) : nullptr;
    return function && JSObjectIsFunction(context, function);
}

} // namespace tolvan
