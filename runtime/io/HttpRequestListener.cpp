#include "runtime/io/HttpRequestListener.h"

#include "runtime/core/NativeObject.h"
#include "runtime/core/ScriptCall.h"
#include "runtime/core/ScriptValue.h"
#include "runtime/io/ScriptEvents.h"

namespace tolvan {

HttpRequestListener::HttpRequestListener(std::string url, NativeObject* callback) : url_(std::move(url)), callback_(callback)
{
    NativeObject::retain(callback_);
}

HttpRequestListener::~HttpRequestListener() { NativeObject::release(callback_); }

void HttpRequestListener::onSuccessPath(const std::string& text)
{
    if (!callback_)
        return;
    ScriptValue args[] = {ScriptValue::fromStringView(text)};
    callJsMethodByIndex(callback_, ResultType::Ignore, JsStringIndex::OnSuccess, 1, args);
}

void HttpRequestListener::onSuccessData(const std::string& result, const uint8_t* bytes, size_t length, bool responseAsBytes)
{
    if (responseAsBytes)
        fireEventWithStringAndBuffer(callback_, JsStringIndex::OnSuccess, result, bytes, length);
    else
        fireEventWithStrings(callback_, JsStringIndex::OnSuccess, result,
                             bytes ? std::string(reinterpret_cast<const char*>(bytes), length) : std::string());
}

void HttpRequestListener::onError(const std::string& errorJson)
{
    if (!callback_)
        return;
    ScriptValue args[] = {ScriptValue::fromStringView(errorJson)};
    callJsMethodByIndex(callback_, ResultType::Ignore, JsStringIndex::OnError, 1, args);
}

void HttpRequestListener::onTimeout(const std::string& errorJson)
{
    // A caller that does not tell time-outs apart hears its error: waiting for an answer
    // that never comes would keep an asset, and the game, waiting for ever.
    if (hasJsMethod(callback_, "onTimeout"))
        callJsMethodWithString(callback_, "onTimeout", errorJson);
    else
        onError(errorJson);
}

void HttpRequestListener::onHeader(const std::string& headerJson) { callJsMethodWithString(callback_, "onHeader", headerJson); }

void HttpRequestListener::onProgress(int64_t, int64_t) {}

void HttpRequestListener::onAbort(int, HttpTask*)
{
    if (callback_)
        callJsMethod(callback_, ResultType::Ignore, "onAbort", 0, nullptr);
}

} // namespace tolvan
