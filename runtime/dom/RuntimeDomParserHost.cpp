/*
 * Connects the document loader to the network, the script engine and the player state. The entry
 * page and the page scripts are queued as requests whose listeners carry on when the results
 * arrive. The engine is asked for anew at each use because there may be none; script work is then
 * skipped, while state changes still go through.
 */
#include "runtime/dom/RuntimeDomParserHost.h"

#include "base/RuntimeLog.h"
#include "base/RuntimeOptions.h"
#include "runtime/core/ExternalInterface.h"
#include "runtime/core/ScriptCall.h"
#include "runtime/core/ScriptEngine.h"
#include "runtime/dom/EntryPageTask.h"
#include "runtime/dom/ScriptDownloadTask.h"
#include "runtime/io/LocalStorage.h"
#include "runtime/io/Network.h"
#include "runtime/io/ScriptFiles.h"

namespace tolvan {

RuntimeDomParserHost::RuntimeDomParserHost(Network& network, Runtime runtime)
    : network_(network), runtime_(std::move(runtime))
{
}

void RuntimeDomParserHost::loadEntryPage(const std::string& url)
{
    auto request = std::make_unique<RequestInfo>();
    request->url = url;
    request->kind = RequestInfo::Resource;
    const int timeout = RuntimeOptions::getIntOption("loadingTimeout", 0);
    // A negative option would wrap when made unsigned, -1 becoming 4294967295, so values below
    // zero are sent as 0.
    request->timeoutMs = timeout > 0 ? uint32_t(timeout) : 0;
    // EntryPageTask calls this before it starts the document, so the page's scripts find the
    // location, the base URL and the local storage already in place.
    auto locate = [this](const std::string& pageUrl) {
        if (ScriptEngine* engine = runtime_.engine ? runtime_.engine() : nullptr) {
            ScriptValue argument = ScriptValue::makeStringCopy(pageUrl);
            callJsMethod(engine->runtimeObject(), ResultType::Ignore, "initJSLocation", 1, &argument);
        }
        // Page scripts named relative to the page resolve against it.
        network_.resolver().setBaseUrl(pageUrl.c_str());
        openLocalStorage(pageUrl, false, RuntimeOptions::findOptionValue("identification").value_or(""));
    };
    auto fail = [this](const HttpResult& result) {
        // The state changes before the event goes out, so a handler of "@onError" runs with the
        // load error state already requested.
        if (runtime_.setPlayerState)
            runtime_.setPlayerState(1, {});
        callNativeInterface("@onError", ScriptDownloadTask::loadErrorEvent(result));
    };
    // The task gets a copy of document_, so attach must have been called by now; with an unset
    // pointer the arriving page would be dropped.
    network_.addNetworkRequest(std::move(request),
                               std::make_unique<EntryPageTask>(document_, std::move(locate), std::move(fail)));
}

void RuntimeDomParserHost::loadScriptUrl(const std::string& url, std::unique_ptr<ScriptDownloadCallback> callback)
{
    auto request = std::make_unique<RequestInfo>();
    request->url = url;
    request->kind = RequestInfo::Resource;
    network_.addNetworkRequest(std::move(request), std::make_unique<ScriptDownloadTask>(std::move(callback)));
}

void RuntimeDomParserHost::runScriptFile(const std::string& url, const std::string& charset)
{
    ScriptEngine* engine = runtime_.engine ? runtime_.engine() : nullptr;
    if (!engine)
        return;
    // The downloaded script lies where the resolver maps its URL (the HTTP cache, the
    // preload folder or a package); it runs under its URL.
    ResolvedResource resolved;
    // A URL that the resolver cannot map gives an empty path, which is still handed on together
    // with the URL.
    const std::string path = network_.resolver().resolve(url, &resolved) ? resolved.path : std::string();
    // The qualifier is needed: inside the class the plain name finds this two-argument method,
    // which hides the free function.
    tolvan::runScriptFile(*engine, path, url, charset);
}

void RuntimeDomParserHost::runInlineText(const std::string& text, const std::string& sourceUrl, int firstLine)
{
    if (ScriptEngine* engine = runtime_.engine ? runtime_.engine() : nullptr)
        engine->evaluateReporting(text.c_str(), sourceUrl.c_str(), firstLine);
}

void RuntimeDomParserHost::onDocumentLoaded()
{
    // The hook is called before the state moves to 2, so the bootstrap's own work on the loaded
    // page comes first.
    if (ScriptEngine* engine = runtime_.engine ? runtime_.engine() : nullptr)
        callJsMethod(engine->runtimeObject(), ResultType::Ignore, "onHtmlLoaded", 0, nullptr);
    if (runtime_.setPlayerState)
        runtime_.setPlayerState(2, {});
}

} // namespace tolvan
