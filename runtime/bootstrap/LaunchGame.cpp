/*
 * Brings up the game in an initialised context. launchGame() opens the log file, then opens the
 * mini-game's storage or starts loading the entry page, and inflates the built-in scripts into one
 * string from which the mode's scripts are evaluated by offset. A mini-game then gets its plug-in
 * and the "launch" call, while a browser game has its page loader run. The other functions are
 * steps of their own for the plug-in package, the document's location and load errors.
 */
#include "runtime/bootstrap/LaunchGame.h"

#include "base/PlatformHelpers.h"
#include "base/RuntimeLog.h"
#include "base/RuntimeOptions.h"
#include "runtime/bootstrap/BootstrapStore.h"
#include "runtime/bootstrap/RuntimeContext.h"
#include "runtime/bootstrap/RuntimeObjectHost.h"
#include "runtime/core/NativeContext.h"
#include "runtime/core/ScriptCall.h"
#include "runtime/core/ScriptEngine.h"
#include "runtime/dom/EntryPageLoader.h"
#include "runtime/io/FileTool.h"
#include "runtime/io/LocalStorage.h"
#include "runtime/io/Network.h"
#include "runtime/io/PackageList.h"
#include "runtime/io/ScriptRequestFunctions.h"
#include "runtime/io/ZipArchive.h"

#include <chrono>

#include <cstdlib>

namespace tolvan {
namespace {

void evaluateScript(ScriptEngine& engine, const std::string& store, size_t offset, const char* sourceUrl)
{
    // Each script ends at its NUL, so the text at the offset is a C string of its own.
    engine.evaluateReporting(store.c_str() + offset, sourceUrl, 0);
}

} // namespace

void loadPlugin(ScriptEngine& engine)
{
    // Taken before the package is opened, so the logged cost covers reading, unpacking and
    // evaluating.
    const auto started = std::chrono::steady_clock::now();
    const std::string path = RuntimeOptions::findOptionValue("pluginPath").value_or("");
    if (path.empty())
        return;
    PackageList packages;
    if (!FileTool::loadPackage(packages, path)) {
        runtimeLog(LogLevel::Error, "load plugin package(%s) failed", path.c_str());
        return;
    }
    size_t size = 0;
    uint8_t* text = packages.readEntry("plugin.js", size);
    if (!text) {
        runtimeLog(LogLevel::Error, "load plugin(%s) failed", path.c_str());
        packages.clear();
        return;
    }
    engine.evaluateReporting(reinterpret_cast<const char*>(text), "tolvan://native/plugin.js", 0);
    // The buffer from readEntry() belongs to this function and is released only after the engine
    // has read the text from it.
    free(text);
    packages.clear();
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    runtimeLog(LogLevel::Warning, "load plugin cost %u ms", unsigned(elapsed.count()));
}

void loadMiniGamePackage()
{
    const std::string entry = RuntimeOptions::findOptionValue("Entry").value_or("");
    runtimeLog(LogLevel::Error, "load package(%s) failed", entry.c_str());
}

void setDocumentLocation(const std::string& url)
{
    if (Network* network = scriptNetwork())
        network->resolver().setBaseUrl(url.c_str());
    const bool miniGame = RuntimeOptions::getIntOption("runtime.mode", 0) != 0;
    openLocalStorage(url, miniGame, RuntimeOptions::findOptionValue("identification").value_or(""));
}

void reportLoadError(const std::string& json)
{
    if (NativeContext* context = NativeContext::current())
        context->setPlayerState(PlayerLoadError, json);
}

void loadPluginScript(RuntimeContext& context)
{
    if (ScriptEngine* engine = context.scriptEngine())
        loadPlugin(*engine);
}

void launchGame(RuntimeContext& context)
{
    setupLogFile(FileTool::getWorkDirectory(), context.debugMode(),
                 RuntimeOptions::findOptionValue("logToFile").value_or(""));

    const std::string entry = RuntimeOptions::findOptionValue("Entry").value_or("");
    if (context.isMiniGame()) {
        // A mini-game has no page URL, so the "Entry" option itself names its storage. In browser
        // mode setDocumentLocation() opens the storage with the URL it is given.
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
    // Without the scripts or an engine the launch ends here, with the log file open and the
    // storage or page load already begun.
    if (!inflateJsBootstrap(store) || !engine)
        return;

    if (context.isMiniGame()) {
        // The order matters: the object host is in place before the first script, the plug-in runs
        // on top of WAGame.js, and "launch" is called once both have been evaluated.
        RuntimeObjectHost::install();
        evaluateScript(*engine, store, kWAGameOffset, "tolvan://native/WAGame.js");
        loadPluginScript(context);
        callJsMethod(context.runtimeObject(), ResultType::Ignore, "launch", 0, nullptr);
    } else {
        evaluateScript(*engine, store, kXmlParserOffset, "tolvan://native/TXMLParser.js");
        evaluateScript(*engine, store, kWebGameOffset, "tolvan://native/WebGame.js");
        // The page is run only after both built-in scripts, so its own scripts find them
        // evaluated.
        if (EntryPageLoader* loader = context.entryPageLoader())
            loader->run();
    }
}

} // namespace tolvan
