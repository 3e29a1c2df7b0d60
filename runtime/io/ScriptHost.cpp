#include "runtime/io/ScriptHost.h"

#include "runtime/core/ScriptCall.h"
#include "runtime/core/ScriptEngine.h"
#include "runtime/io/ScriptFiles.h"

namespace tolvan {

void ScriptHost::runScriptFile(const std::string& path) { requireScript(engine_, path); }

void ScriptHost::runInlineScript(const std::string& text, const std::string& sourceUrl, int startLine)
{
    engine_.evaluateReporting(text.c_str(), sourceUrl.c_str(), startLine);
}

void ScriptHost::pageLoaded()
{
    callJsMethod(engine_.runtimeObject(), ResultType::Ignore, "onHtmlLoaded", 0, nullptr);
}

} // namespace tolvan
