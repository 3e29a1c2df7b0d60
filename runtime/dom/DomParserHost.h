#pragma once
// The entry-page loader's link to the runtime: how it downloads a page script, runs a
// script file or inline text, and says that the page is loaded. The runtime's own host
// sits on the context's Network and script engine; tests hand in their own.

#include "runtime/dom/ScriptDownloadCallback.h"

#include <memory>
#include <string>

namespace tolvan {

class DomParserHost {
public:
    virtual ~DomParserHost() = default;
    virtual void loadScriptUrl(const std::string& url, std::unique_ptr<ScriptDownloadCallback> callback) = 0;
    // `charset` decodes the script when its response declared none: the script element's
    // charset attribute, else the page's encoding; empty for neither.
    virtual void runScriptFile(const std::string& url, const std::string& charset) = 0;
    virtual void runInlineText(const std::string& text, const std::string& sourceUrl, int firstLine) = 0;
    virtual void onDocumentLoaded() = 0;
};

} // namespace tolvan
