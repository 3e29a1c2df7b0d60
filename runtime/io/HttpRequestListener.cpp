/*
 * Translates a finished request into calls on the script's object. The outcome alone picks the
 * handler in onFinish; the HTTP status plays no part in that choice. A success splits again on
 * where the body went: a file is announced by its text alone, while an in-memory body goes along
 * as a second argument. A time-out may end in the error handler, so both share one form of text.
 */
#include "runtime/io/HttpRequestListener.h"

#include "runtime/core/NativeObject.h"
#include "runtime/core/ScriptCall.h"
#include "runtime/core/ScriptValue.h"
#include "runtime/io/HttpResponseHeader.h"
#include "runtime/io/ScriptEvents.h"

namespace tolvan {

HttpRequestListener::HttpRequestListener(NativeObject* callback) : callback_(callback)
{
    // Balanced by the release in the destructor; copying is deleted because a copied pointer would
    // be released twice.
    NativeObject::retain(callback_);
}

HttpRequestListener::~HttpRequestListener() { NativeObject::release(callback_); }

void HttpRequestListener::onFinish(const HttpResult& result)
{
    switch (result.outcome) {
    case HttpResult::Succeeded:
        succeed(result);
        break;
    case HttpResult::Failed:
        fail(result.scriptText());
        break;
    case HttpResult::TimedOut:
        timeOut(result.scriptText());
        break;
    case HttpResult::Aborted:
        if (callback_)
            callJsMethod(callback_, ResultType::Ignore, "onAbort", 0, nullptr);
        break;
    }
}

void HttpRequestListener::succeed(const HttpResult& result)
{
    const std::string text = result.scriptText();
    if (!result.inFile()) {
        // An empty span may hold a null pointer, which the text branch turns into an empty string.
        const uint8_t* bytes = result.body.data();
        if (result.asBytes)
            fireEventWithStringAndBuffer(callback_, JsStringIndex::OnSuccess, text, bytes, result.body.size());
        else
            fireEventWithStrings(callback_, JsStringIndex::OnSuccess, text,
                                 bytes ? std::string(reinterpret_cast<const char*>(bytes), result.body.size()) : std::string());
        return;
    }
    if (!callback_)
        return;
    // For a download this text is the bare path, for other file requests it is JSON.
    ScriptValue args[] = {ScriptValue::fromStringView(text)};
    callJsMethodByIndex(callback_, ResultType::Ignore, JsStringIndex::OnSuccess, 1, args);
}

void HttpRequestListener::fail(const std::string& text)
{
    if (!callback_)
        return;
    ScriptValue args[] = {ScriptValue::fromStringView(text)};
    callJsMethodByIndex(callback_, ResultType::Ignore, JsStringIndex::OnError, 1, args);
}

void HttpRequestListener::timeOut(const std::string& text)
{
    // A caller that does not tell time-outs apart hears its error: waiting for an answer
    // that never comes would keep an asset, and the game, waiting for ever.
    if (hasJsMethod(callback_, "onTimeout"))
        callJsMethodWithString(callback_, "onTimeout", text);
    else
        fail(text);
}

void HttpRequestListener::onHeader(const HttpResponseHeader& headers)
{
    callJsMethodWithString(callback_, "onHeader", headers.toJson());
}

} // namespace tolvan
