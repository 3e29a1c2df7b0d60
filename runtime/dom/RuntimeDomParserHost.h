#pragma once
// The document loader's host in the running runtime: page scripts download through the
// context's Network (and so through the HTTP cache), run in the context's script engine,
// and the loaded page calls the "onHtmlLoaded" hook and moves the player to "starting".
// The entry page itself is requested here too. Main thread only.

#include "runtime/dom/DomParserHost.h"

#include <functional>
#include <memory>
#include <string>

namespace tolvan {

class DocumentState;
class Network;
class ScriptEngine;

class RuntimeDomParserHost : public DomParserHost {
public:
    struct Runtime {
        // The context's engine; null while there is none.
        std::function<ScriptEngine*()> engine;
        // The player state: 2 "starting" when the page is loaded, 1 (load error) when it did
        // not come; the load error's event is sent here.
        std::function<void(int32_t, const std::string&)> setPlayerState;
    };

    RuntimeDomParserHost(Network& network, Runtime runtime);

    // The document the entry page goes to, once the DomParser that owns this host exists.
    void attach(std::weak_ptr<DocumentState> document) { document_ = std::move(document); }
    // Requests the page with the time-out of the option "loadingTimeout" (milliseconds).
    void loadEntryPage(const std::string& url);

    void loadScriptUrl(const std::string& url, std::unique_ptr<ScriptDownloadCallback> callback) override;
    void runScriptFile(const std::string& url, const std::string& charset) override;
    void runInlineText(const std::string& text, const std::string& sourceUrl, int firstLine) override;
    void onDocumentLoaded() override;

private:
    Network& network_;
    Runtime runtime_;
    std::weak_ptr<DocumentState> document_;
};

} // namespace tolvan
