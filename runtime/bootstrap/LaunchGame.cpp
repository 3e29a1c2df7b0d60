#include "runtime/bootstrap/LaunchGame.h"

#include "runtime/bootstrap/BootstrapStore.h"
#include "runtime/bootstrap/EntryPageLoader.h"
#include "runtime/bootstrap/iOSNativeContext.h"
#include "runtime/core/PlatformHelpers.h"
#include "runtime/core/ResourceGlue.h"
#include "runtime/core/RuntimeLog.h"
#include "runtime/core/RuntimeOptions.h"
#include "runtime/core/ScriptCall.h"
#include "runtime/core/ScriptEngine.h"
#include "runtime/io/FileTool.h"
#include "runtime/io/LocalStorage.h"
#include "runtime/io/ZipArchive.h"

#include <cstdlib>

namespace tolvan {
namespace {

void evaluateScript(ScriptEngine& engine, const std::string& store, size_t offset, const char* sourceUrl)
{
    // Each script ends at its NUL, so the text at the offset is a C string of its own.
    engine.evaluateReporting(store.c_str() + offset, sourceUrl, 0);
}

} // namespace

void loadPluginScript(iOSNativeContext& context)
{
    if (ScriptEngine* engine = context.scriptEngine())
        loadPlugin(*engine);
}

void launchGame(iOSNativeContext& context)
{
    setupLogFile(FileTool::getWorkDirectory(), context.debugMode(),
                 RuntimeOptions::findOptionValue("logToFile").value_or(""));

    const std::string entry = RuntimeOptions::findOptionValue("Entry").value_or("");
    if (context.isMiniGame()) {
        openLocalStorage(entry, true, RuntimeOptions::findOptionValue("identification").value_or(""));
    } else if (EntryPageLoader* loader = context.entryPageLoader()) {
        loader->loadEntryPage(entry);
    } else {
        runtimeLog(LogLevel::Warning, "no entry-page loader: %s is not loaded", entry.c_str());
    }

    runtimeLog(LogLevel::Always, "TolvanRuntimeVersion:%s(%s) %s", kRuntimeVersion, kRuntimeBuildId,
               cpuArchName().c_str());

    ScriptEngine* engine = context.scriptEngine();
    std::string store;
    if (!inflateJsBootstrap(store) || !engine)
        return;

    if (context.isMiniGame()) {
        evaluateScript(*engine, store, kWAGameOffset, "tolvan://native/WAGame.js");
        loadPluginScript(context);
        callJsMethod(context.runtimeObject(), ResultType::Ignore, "launch", 0, nullptr);
    } else {
        evaluateScript(*engine, store, kXmlParserOffset, "tolvan://native/TXMLParser.js");
        evaluateScript(*engine, store, kWebGameOffset, "tolvan://native/WebGame.js");
        if (EntryPageLoader* loader = context.entryPageLoader())
            loader->run();
    }
}

} // namespace tolvan
