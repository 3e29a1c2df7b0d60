#pragma once
// How the document loader runs the scripts of an entry page: files through the resource
// resolver, inline text as it stands, and the "onHtmlLoaded" hook once the page is loaded.

#include <string>

namespace tolvan {

class ScriptEngine;

class ScriptHost {
public:
    explicit ScriptHost(ScriptEngine& engine) : engine_(engine) {}

    void runScriptFile(const std::string& path);
    void runInlineScript(const std::string& text, const std::string& sourceUrl, int startLine);
    void pageLoaded();

private:
    ScriptEngine& engine_;
};

} // namespace tolvan
