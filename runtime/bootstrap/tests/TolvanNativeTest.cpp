// The tolvan_native object of a real runtime context: every one of its 85 functions called
// from a script and its answer, argument rules and log lines compared with the table; the
// external interface both ways; resource reads; the plug-in step; requests against a local
// HTTP server.

#include "base/FrameTasks.h"
#include "base/ParsedUrl.h"
#include "base/RuntimeOptions.h"
#include "platform/IdleTimer.h"
#include "platform/MainThread.h"
#include "platform/NetworkMonitor.h"
#include "platform/SystemInfo.h"
#include "runtime/bootstrap/LaunchGame.h"
#include "runtime/bootstrap/RuntimeBindings.h"
#include "runtime/core/ExternalInterface.h"
#include "runtime/core/ImageOutput.h"
#include "runtime/core/NativeAlertQueue.h"
#include "runtime/core/NativeContext.h"
#include "runtime/core/NativeRendererApi.h"
#include "runtime/core/RuntimeServices.h"
#include "runtime/core/ScreenMetrics.h"
#include "runtime/core/ScriptEngine.h"
#include "runtime/core/Timers.h"
#include "runtime/core/tests/support/ScriptTesting.h"
#include "runtime/io/FileTool.h"
#include "runtime/io/HttpCache.h"
#include "runtime/io/LocalStorage.h"
#include "runtime/io/Network.h"
#include "runtime/io/NetworkReachability.h"
#include "runtime/io/ScriptFiles.h"
#include "runtime/io/ScriptRequestFunctions.h"
#include "tools/testing/GtkTesting.h"
#include "tools/testing/LocalServer.h"

#include <minizip/zip.h>

#include <chrono>
#include <fcntl.h>
#include <unistd.h>
#include <filesystem>
#include <regex>

namespace tolvan::test {
namespace {

using testing::HasSubstr;
using testing::Not;

// Writes a zip with the given entries (name, text).
void writeZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries)
{
    // A failed ASSERT returns from this helper alone, which is also why it has to return void. The
    // calling test runs on and meets the unfinished archive in its own checks.
    zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    for (const auto& [name, text] : entries) {
        zip_fileinfo info {};
        // The zeroed info leaves the entry's date and attributes unset. Nothing in these tests
        // reads them, so the archive needs no clock.
        ASSERT_EQ(zipOpenNewFileInZip(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6), ZIP_OK);
        zipWriteInFileInZip(zip, text.data(), unsigned(text.size()));
        zipCloseFileInZip(zip);
    }
    // Closing writes the zip's central directory at the end of the file. Without it a reader finds
    // no entries, so the archive must be closed before a test hands its path on.
    zipClose(zip, nullptr);
}

// The core context with the assembled runtime's script world.
class ScriptWorldContext : public NativeContext {
public:
    const ScriptBindingTable* scriptBindings() const override { return &runtimeScriptBindings(); }
    // Script names go through the bootstrap's own URL resolution, so the tests that require a
    // script by a name relative to the page use the lookup under test and not the core context's
    // default.
    std::string resolveScriptPath(const std::string& path) override { return resolveScriptUrl(path); }
};

// Each test gets a fresh runtime context and drives it from script text through run and its typed
// variants. Options, work directory, interfaces, script network and storage are process-wide, so
// SetUp and TearDown put them back around every test. Work queued by a script waits until the test
// calls frame or frameUntil.
class TolvanNativeTest : public testing::Test {
protected:
    // The order matters: options and the work directory are in place before init, so whatever the
    // context reads while starting sees this test's values and not those of the test before.
    void SetUp() override
    {
        // Pictures saved by saveToFile land in the test's home, never the user's.
        setenv("TOLVAN_PICTURES", log.home().file("Pictures").c_str(), 1);
        // The options are static and outlive a test. Clearing them first also removes pluginPath,
        // which the plug-in test sets and which its own first step needs to be absent.
        RuntimeOptions::clear();
        RuntimeOptions::set("systemLanguage", "en");
        RuntimeOptions::set("Entry", "https://game.example/index.html");
        FileTool::setWorkDirectory(log.home().file("games"));
        FileTool::createDirectory(log.home().file("games"));
        runtime = std::make_unique<ScriptWorldContext>();
        runtime->init();
        // The context is borrowed from the engine and not retained. It is valid as long as runtime
        // lives, so nothing may evaluate a script after TearDown has reset it.
        context = runtime->scriptEngine()->globalContext();
    }
    // The test's locals are already gone here, while interface handlers captured them by reference
    // and the script network was a raw pointer to one of them. Both registrations are dropped
    // before the runtime stops, so that stopping cannot call into them. Tests that end early
    // through a failed ASSERT rely on this too.
    void TearDown() override
    {
        unsetenv("TOLVAN_PICTURES");
        clearRuntimeInterfaces();
        setScriptNetwork(nullptr);
        closeLocalStorage();
        if (runtime)
            runtime->stop(true);
        // Destroyed explicitly after the stop, so the context goes away while the log capture,
        // declared before it, still exists to take its last lines.
        runtime.reset();
    }

    // Evaluates the source and turns a thrown exception into a test failure that quotes the
    // source. The caller then gets undefined instead of null, so the conversions below have a
    // value to work on and the test can go on. The returned value is not protected from garbage
    // collection, so convert it at once and do not keep it.
    JSValueRef run(const std::string& source)
    {
        JSStringRef script = JSStringCreateWithUTF8CString(source.c_str());
        JSValueRef exception = nullptr;
        // The null object means the global object is `this`, so a top-level `var` becomes a global
        // that later run calls can read. The tests use this to collect callback results in one
        // call and check them in the next.
        JSValueRef result = JSEvaluateScript(context, script, nullptr, nullptr, 1, &exception);
        JSStringRelease(script);
        EXPECT_EQ(exception, nullptr) << source << "\n" << (exception ? exceptionText(context, exception) : "");
        return result ? result : JSValueMakeUndefined(context);
    }
    std::string runString(const std::string& source) { return jsValueToStdString(context, run(source)); }
    double runNumber(const std::string& source) { return jsValueToNumber(context, run(source)); }
    bool runBool(const std::string& source) { return jsValueToBool(context, run(source)); }
    // One frame of the runtime: the frame queue, the script tick, the timers.
    void frame(double seconds = 0.016) { runtime->runFrameScripts(seconds); }
    // Runs a whole frame before each look at the condition, because answers posted to the frame
    // queue would otherwise stay there. The condition is evaluated once per round, so it must not
    // change anything. The result is false when the wait ends first, so callers wrap it in an
    // ASSERT.
    bool frameUntil(const std::string& condition)
    {
        return MainThread::runUntil([&] {
            frame();
            return runBool(condition);
        });
    }
    // The network of the scripts' requests, with the document at `pageUrl`.
    std::unique_ptr<Network> startNetwork(const std::string& pageUrl)
    {
        NetworkConfig config;
        // Answers from the network go into the frame queue, so a script's callback runs inside a
        // frame and not on a network thread. A test that waits without calling frame would never
        // see one.
        config.postToMain = [](std::function<void()> task) { postFrameTask(std::move(task)); };
        auto network = std::make_unique<Network>(std::move(config));
        network->init();
        // The script functions hold a plain pointer while the caller owns the object. The caller
        // has to keep the returned pointer for as long as scripts make requests, and reset the
        // script network before letting it go.
        setScriptNetwork(network.get());
        // This is the base for relative request URLs and for the names given to require: with the
        // page at /index.html, 'echo' is requested as /echo.
        setDocumentLocation(pageUrl);
        return network;
    }
    // Compares whole lines, level prefix included, so an expected text has to be spelled out in
    // full: "JS:INFO:plugin here" matches, "plugin here" counts zero.
    size_t logCount(const std::string& line) const
    {
        const auto lines = log.lines();
        return size_t(std::count(lines.begin(), lines.end(), line));
    }

    // Declared first, so it is constructed before SetUp uses its home folder and destroyed after
    // the runtime.
    LogCapture log;
    std::unique_ptr<NativeContext> runtime;
    JSGlobalContextRef context = nullptr;
};

// Every row in table order: the call a script makes and the JSON of what it answers. An
// empty expectation means the row is checked by its own test below.
struct Row {
    // Compared with the key at the same index of the script object, so a row's place in the table
    // is part of the test. A row inserted in the middle has to match the place where the function
    // is registered.
    const char* name;
    // Has to be a single expression, because the loop pastes it between the parentheses of a call
    // to show. Several calls are put into one array. Empty means the loop skips the row and
    // another test calls the function.
    const char* call;
    // The text made by show, not the bare value: a string keeps its quotes, undefined is the bare
    // word, and undefined inside an array becomes null, which is why three log calls answer
    // [null,null,null].
    const char* answer;
    const char* logLine = nullptr; // logged once by the call
};

// The rows run in order in one context, and later ones read what earlier ones left. Style top 6
// and left 5 come back from the getters; a width of -200 reads back as 200, and a height of 1e12
// stops at 2147483647, the largest 32-bit signed integer. addTimer answers 0 for a non-function
// and 1 for the first real timer, the number removeTimer then takes. Moving a row can therefore
// change the answer of another.
const Row rows[] = {
    {"getUserAgent", "tolvan_native.getUserAgent()", ""},
    {"getPlatform", "tolvan_native.getPlatform()", "\"Linux\""},
    {"getSystemInfo", "tolvan_native.getSystemInfo()", ""},
    {"getVersion", "tolvan_native.getVersion()", "\"1.0.1\""},
    {"loglevel", "tolvan_native.loglevel('DEBUG')", "undefined"},
    {"reload", "tolvan_native.reload()", "undefined"},
    {"alert", "", ""},
    {"enableConsole", "tolvan_native.enableConsole(false)", "undefined"},
    {"loadArchive", "tolvan_native.loadArchive('game.zip')", "false"},
    {"setKeepScreenOn", "tolvan_native.setKeepScreenOn(true)", "undefined"},
    {"getBatteryInfo", "tolvan_native.getBatteryInfo(function () { throw 'called'; }, true)", "undefined",
     "ERROR:TolvanNative::getBatteryInfo"},
    {"setClipboardData", "", ""},
    {"getClipboardData", "", ""},
    {"onNetworkStatusChange", "tolvan_native.onNetworkStatusChange(function (s) { statusSeen.push(s); })", "undefined"},
    {"getNetworkType", "", ""},
    {"setScreenBrightness", "tolvan_native.setScreenBrightness(0.5)", "undefined", "ERROR:TolvanNative::setScreenBrightness"},
    {"getScreenBrightness", "tolvan_native.getScreenBrightness()", "1", "ERROR:TolvanNative::getScreenBrightness"},
    {"startSensor", "tolvan_native.startSensor(1, 100)", "undefined", "ERROR:TolvanNative::startSensor"},
    {"stopSensor", "tolvan_native.stopSensor(1)", "undefined", "ERROR:TolvanNative::stopSensor"},
    {"vibrate", "tolvan_native.vibrate(0)", "undefined", "ERROR:TolvanNative::vibrate"},
    {"btoa_atob", "[tolvan_native.btoa_atob('h\\u00e9', true), tolvan_native.btoa_atob('\\u20ac', true), tolvan_native.btoa_atob('aOk=', false)]",
     "[\"aOk=\",\"\",\"h\xC3\xA9\"]"},
    {"getLaunchOptionsSync", "tolvan_native.getLaunchOptionsSync()", "\"\""},
    {"require", "tolvan_native.require('missing.js')", "false"},
    {"requireSource", "tolvan_native.requireSource('6 * 7', 'tolvan://test/answer.js')", "42"},
    {"gc", "tolvan_native.gc()", "undefined"},
    {"getWindowInnerWidth", "tolvan_native.getWindowInnerWidth()", "320"},
    {"getWindowInnerHeight", "tolvan_native.getWindowInnerHeight()", "240"},
    {"setCanvasWidth", "tolvan_native.setCanvasWidth(640)", "undefined"},
    {"setCanvasHeight", "tolvan_native.setCanvasHeight(480)", "undefined"},
    {"setCanvasStyleLeft", "tolvan_native.setCanvasStyleLeft(5)", "undefined"},
    {"setCanvasStyleTop", "tolvan_native.setCanvasStyleTop(6)", "undefined"},
    {"setCanvasStyleWidth", "tolvan_native.setCanvasStyleWidth(-200)", "undefined"},
    {"setCanvasStyleHeight", "tolvan_native.setCanvasStyleHeight(1e12)", "undefined"},
    {"getCanvasStyleTop", "tolvan_native.getCanvasStyleTop()", "6"},
    {"getCanvasStyleLeft", "tolvan_native.getCanvasStyleLeft()", "5"},
    {"getCanvasStyleWidth", "tolvan_native.getCanvasStyleWidth()", "200"},
    {"getCanvasStyleHeight", "tolvan_native.getCanvasStyleHeight()", "2147483647"},
    {"setCanvasStyleTransform", "tolvan_native.setCanvasStyleTransform(1, 0, 0, 1, 0, 0)", "undefined"},
    {"getDevicePixelRatio", "tolvan_native.getDevicePixelRatio()", "2"},
    {"nrSetCanvasScaleFactor", "tolvan_native.nrSetCanvasScaleFactor(9, 0.5, 0.25)", "undefined"},
    {"getOption", "[tolvan_native.getOption('systemLanguage'), tolvan_native.getOption('nope') === undefined]", "[\"en\",true]"},
    {"setFrameRate", "tolvan_native.setFrameRate(30)", "undefined", "ERROR:TolvanNative::setFrameRate"},
    {"setOnUpdate", "tolvan_native.setOnUpdate(function (t) { ticks.push(t); return true; })", "undefined"},
    {"loadResource", "tolvan_native.loadResource('a', 'b', 'c')", "undefined", "WARNING:TolvanNative.loadResource() : wrong number of arguments"},
    {"loadResourceSync", "tolvan_native.loadResourceSync('http://127.0.0.1:9/', 'GET', '', '', false, {}, 0)", "undefined"},
    {"httpRequest", "tolvan_native.httpRequest('http://127.0.0.1:9/', 'GET', '', '', false, 7, 0)", "-1"},
    {"abortNetworkTask", "tolvan_native.abortNetworkTask(-1)", "undefined"},
    {"readResource", "tolvan_native.readResource('missing.txt', {onError: function (t) { readErrors.push(t); }}, 0, false)", "undefined"},
    {"addTimer", "[tolvan_native.addTimer(5, 10, false), tolvan_native.addTimer(function () {}, 10, false)]", "[0,1]"},
    {"removeTimer", "tolvan_native.removeTimer(1)", "undefined"},
    {"performanceNow", "typeof tolvan_native.performanceNow()", "\"number\""},
    {"log", "[tolvan_native.log(1, 'console line'), tolvan_native.log(4, 'never'), tolvan_native.log(-1, 'never')]", "[null,null,null]",
     "JS:INFO:console line"},
    {"sendInfoToPlugin", "tolvan_native.sendInfoToPlugin('{\"functionName\":\"\",\"value\":\"x\"}')", "undefined",
     "ERROR:ExternalInterface: length of functionName is 0."},
    {"localStorageGetItemKeyList", "tolvan_native.localStorageGetItemKeyList()", "\"[]\""},
    {"localStorageSetItem", "tolvan_native.localStorageSetItem('k', 'v')", "undefined"},
    {"localStorageGetItem", "[tolvan_native.localStorageGetItem('k'), tolvan_native.localStorageGetItem('absent')]", "[\"v\",null]"},
    {"localStorageRemoveItem", "tolvan_native.localStorageRemoveItem('k')", "undefined"},
    {"localStorageClear", "tolvan_native.localStorageClear()", "undefined"},
    {"sessionStorageSetItem", "tolvan_native.sessionStorageSetItem('s', 'w')", "undefined"},
    {"sessionStorageGetItem", "[tolvan_native.sessionStorageGetItem('s'), tolvan_native.sessionStorageGetItem('absent')]", "[\"w\",null]"},
    {"sessionStorageRemoveItem", "tolvan_native.sessionStorageRemoveItem('s')", "undefined"},
    {"sessionStorageClear", "tolvan_native.sessionStorageClear()", "undefined"},
    {"capability", "[tolvan_native.capability('Promise'), tolvan_native.capability(''), tolvan_native.capability()]", "[false,false,false]"},
    {"sendFpsLog", "tolvan_native.sendFpsLog('panel line', 2)", "undefined"},
    {"nrInit", "tolvan_native.nrInit()", "undefined"},
    {"nrSetRenderMode", "tolvan_native.nrSetRenderMode(1)", "undefined"},
    {"nrResize", "tolvan_native.nrResize(10, 20)", "undefined"},
    {"nrUpdate", "tolvan_native.nrUpdate(new Int32Array(4))", "undefined"},
    {"nrUpdateCallbackList", "tolvan_native.nrUpdateCallbackList(1.5)", "undefined"},
    {"nrRender", "tolvan_native.nrRender()", "undefined", "ERROR:customRender render root is nullptr"},
    {"nrRenderDisplayObject", "tolvan_native.nrRenderDisplayObject(1, 2, true, 3, 4, 5, 6)", "undefined"},
    {"nrRenderDisplayObject2", "tolvan_native.nrRenderDisplayObject2(1, 2, 3, false)", "undefined"},
    {"nrSendTextFieldData", "tolvan_native.nrSendTextFieldData(1, 'text')", "undefined",
     "ERROR:sendTextFieldData DEPRECATE TEXTFIELD INTERFACE !! "},
    {"nrLocalToGlobal", "tolvan_native.nrLocalToGlobal(1, 2, 3)", "\"0,0\""},
    {"nrGlobalToLocal", "tolvan_native.nrGlobalToLocal(1, 2, 3)", "\"0,0\""},
    {"nrGetPixels", "tolvan_native.nrGetPixels(0, 0, 1, 1, new Uint8Array(4))", "undefined"},
    {"nrActiveBuffer", "tolvan_native.nrActiveBuffer(1, 2, 3)", "undefined"},
    {"nrAddCustomImageData", "tolvan_native.nrAddCustomImageData(new Uint8Array(4), 1, 1, 0, 0)", "-1"},
    {"nrSetCustomFont", "tolvan_native.nrSetCustomFont('f', 'font.ttf')", "undefined"},
    {"nrGetTextFieldWidth", "tolvan_native.nrGetTextFieldWidth(1)", "-1", "WARNING:getTextFieldWidth no displaylist!"},
    {"nrGetTextFieldHeight", "tolvan_native.nrGetTextFieldHeight(1)", "-1", "WARNING:getTextFieldHeight no displaylist!"},
    {"nrGetTextWidth", "tolvan_native.nrGetTextWidth(1)", "-1", "WARNING:getTextWidth no displaylist!"},
    {"nrGetTextHeight", "tolvan_native.nrGetTextHeight(1)", "-1", "WARNING:getTextHeight no displaylist!"},
    {"toDataUrl", "[tolvan_native.toDataUrl(new Uint8Array(16), 2, 2).slice(0, 33), tolvan_native.toDataUrl(new Uint8Array(15), 2, 2),"
                  " tolvan_native.toDataUrl(new Uint8Array(16), 0, 2), tolvan_native.toDataUrl(new Uint8Array(16), -2, -2),"
                  " tolvan_native.toDataUrl(null, 1, 1)]",
     "[\"data:image/png;base64,iVBORw0KGgo\",\"\",\"\",\"\",\"\"]"},
    {"saveToFile", "tolvan_native.saveToFile('../../etc/evil.png', tolvan_native.toDataUrl(new Uint8Array(4), 1, 1))", "undefined"},
};

// Works in three passes: the names and their order, then each call with its answer and log line,
// then the state the calls left behind. The last pass depends on the whole table having run, so a
// new row that touches the same state can break it.
TEST_F(TolvanNativeTest, EveryFunctionInTableOrderAnswersAsTheTableSays)
{
    // The object carries exactly the 85 functions, in table order, before the engine's extras.
    run("var names = Object.keys(tolvan_native).filter(function (k) { return typeof tolvan_native[k] === 'function'; });");
    // A function added to the object needs this number raised as well as a row in the table. The
    // fatal check stops the test here, since with a different count the comparisons by index below
    // would fail in a long shifted run.
    ASSERT_EQ(runNumber("names.length"), 85);
    for (size_t i = 0; i < std::size(rows); ++i)
        EXPECT_EQ(runString("names[" + std::to_string(i) + "]"), rows[i].name) << "row " << i + 1;

    // These are the values the window size and pixel ratio rows expect back: 320, 240 and 2. They
    // have to be set before the loop starts.
    screenMetrics().setWindowSize(320, 240);
    screenMetrics().setDevicePixelRatio(2);
    // The storage rows need an open store for the page. TearDown closes it, so stored keys do not
    // stay open into the next test.
    openLocalStorage("https://game.example/index.html", false, "");
    // The three arrays are filled by callbacks inside the rows. show keeps the value undefined
    // apart from the string 'undefined', which would arrive in quotes.
    run("var statusSeen = [], ticks = [], readErrors = [];"
        "function show(v) { return v === undefined ? 'undefined' : JSON.stringify(v); }");
    for (const Row& row : rows) {
        if (!*row.call)
            continue;
        // Counted per row, because a line may already be in the log from an earlier call. The
        // check afterwards asks for exactly one more, so a function that logs twice fails as well.
        const size_t before = row.logLine ? logCount(row.logLine) : 0;
        // Even a row without an expected answer is called here, as with getUserAgent, and fails if
        // it throws, because run reports exceptions. Its value is checked in SystemRows.
        const std::string answer = runString(std::string("show(") + row.call + ")");
        if (*row.answer) {
            EXPECT_EQ(answer, row.answer) << row.name;
        }
        if (row.logLine) {
            EXPECT_EQ(logCount(row.logLine), before + 1) << row.name;
        }
        // The key list row runs before anything is stored: the stored key shows right after.
        if (std::string(row.name) == "localStorageSetItem") {
            // Read without show, so the text has no outer quotes. It has to happen inside the
            // loop, since two rows later the key is removed again.
            EXPECT_EQ(runString("tolvan_native.localStorageGetItemKeyList()"), "[\"k\"]");
        }
    }

    // Rows checked by what they changed.
    EXPECT_TRUE(runtime->reloadRequested());
    EXPECT_EQ(RuntimeOptions::findOptionValue("Entry"), "https://game.example/index.html"); // not "undefined"
    // Left by the setKeepScreenOn(true) row, which itself answers just undefined.
    EXPECT_TRUE(IdleTimer::disabled());
    // The require row asked for missing.js. This line would appear if an undefined value had been
    // pasted into the path as the word "undefined".
    EXPECT_EQ(logCount("ERROR:undefined/missing.js does not exist."), 0u);
    // From nrSetCanvasScaleFactor(9, 0.5, 0.25): the second argument is the horizontal scale and
    // the third the vertical one. Both are exact in binary floating point, so they can be compared
    // without a tolerance.
    EXPECT_EQ(screenMetrics().canvasScaleX(), 0.5f);
    EXPECT_EQ(screenMetrics().canvasScaleY(), 0.25f);
    // No frame has run since the setOnUpdate row, so its one-shot tick is still waiting. A frame
    // called before this line would use it up.
    EXPECT_TRUE(runtime->hasJsTick());
    run("tolvan_native.setOnUpdate(42)"); // no function: the tick stays
    EXPECT_TRUE(runtime->hasJsTick());
    // An empty array joins to the same empty text as an array holding one empty string, so the
    // length check that follows is needed to tell them apart.
    EXPECT_EQ(runString("readErrors.join('|')"), ""); // the synchronous read answered at once...
    EXPECT_EQ(runNumber("readErrors.length"), 1);     // ...with the empty text
    // The first frame of this test. What the rows queued runs now, and the checks below see the
    // state after it.
    frame();
    EXPECT_EQ(runtime->timers()->recordCount(), 0u); // timer 1 was removed before its first pass
    EXPECT_EQ(runString("tolvan_native.localStorageGetItem('k')"), "null");
    EXPECT_EQ(runString("tolvan_native.sessionStorageGetItem('s')"), "null");
    // The extra stringify shows that the function returns the text "[]" and not an array, which
    // would come out without the outer quotes.
    EXPECT_EQ(runString("JSON.stringify(tolvan_native.localStorageGetItemKeyList())"), "\"[]\"");
    // The word is the message of the two log calls with levels 4 and -1, both outside the accepted
    // range. The next check looks for the word thrown by the getBatteryInfo callback. A new row
    // must not log either word, or these searches over the whole log fail.
    EXPECT_THAT(log.all(), Not(HasSubstr("never")));
    EXPECT_THAT(log.all(), Not(HasSubstr("called")));
}

// Checks the functions whose answers depend on the machine and so could not be given as fixed text
// in the table: each is compared with a pattern, with the native source of the value, or with its
// own earlier answer.
TEST_F(TolvanNativeTest, SystemRows)
{
    const std::string agent = runString("tolvan_native.getUserAgent()");
    // The pattern has to match the whole string, so text added before or after fails too. The one
    // part left open is the processor name after "Linux".
    EXPECT_TRUE(std::regex_match(agent, std::regex(R"(Mozilla/5\.0 \(X11; Linux [a-z0-9_]+\) AppleWebKit/537\.36 \(KHTML, like Gecko\) )"
                                                   R"(Chrome/61\.0\.2883\.95 Mobile Safari/537\.36 TolvanNative)")))
        << agent;
    EXPECT_EQ(runString("tolvan_native.getUserAgent()"), agent);

    run("var info = JSON.parse(tolvan_native.getSystemInfo());");
    // JSON.parse keeps the order of the text, so this fixes the order of the keys as well as their
    // names.
    EXPECT_EQ(runString("Object.keys(info).join(',')"),
              "brand,model,platform,system,orientation,language,physicalScreen,idfv,idfa");
    EXPECT_EQ(runString("info.language"), "en");
    EXPECT_EQ(runString("info.idfa"), "00000000-0000-0000-0000-000000000000");
    EXPECT_TRUE(runBool("/^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$/.test(info.idfv)"));
    // The identifier is compared over two separate calls, so one made afresh for each answer would
    // fail.
    EXPECT_TRUE(runBool("info.idfv === JSON.parse(tolvan_native.getSystemInfo()).idfv"));
    EXPECT_TRUE(runBool("info.idfv !== info.idfa"));
    // The system is the OS name with its version when os-release gives one.
    const std::string version = SystemInfo::osVersion();
    EXPECT_EQ(runString("info.system"), version.empty() ? SystemInfo::osName() : SystemInfo::osName() + " " + version);
    // An empty option counts as no language and falls back to "zh". The change shows at once, so
    // the option is read on each call and not remembered from the first.
    RuntimeOptions::set("systemLanguage", "");
    EXPECT_EQ(runString("JSON.parse(tolvan_native.getSystemInfo()).language"), "zh");

    // The network rows report the system monitor's state, and its changes reach the script.
    const std::string status = runString("tolvan_native.getNetworkType()");
    // Which of the three it is depends on the machine running the test, so it is kept and used as
    // the expected text of the notification below.
    EXPECT_TRUE(status == "NotReachable" || status == "ReachableViaWWAN" || status == "ReachableViaWiFi") << status;
    run("var statusSeen = []; tolvan_native.onNetworkStatusChange(function (s) { statusSeen.push(s); });");
    // Announces a change without altering the state, so the script has to hear the same status
    // that getNetworkType just gave.
    NetworkMonitor::emitChangeForTesting();
    // The wait runs no frame: the notification has to reach the script through the main thread
    // alone.
    ASSERT_TRUE(MainThread::runUntil([&] { return runNumber("statusSeen.length") > 0; }));
    EXPECT_EQ(runString("statusSeen[0]"), status);
    run("tolvan_native.onNetworkStatusChange(null)");

    // The clipboard is the desktop's own where there is a display.
    const bool display = initGtk();
    // Both outcomes are checked: without a display the setter answers false and the getter gives
    // empty text, so the test also passes on a machine with no desktop. The é shows that text
    // outside ASCII survives the trip both ways.
    EXPECT_EQ(runBool("tolvan_native.setClipboardData('copied \\u00e9')"), display);
    EXPECT_EQ(runString("tolvan_native.getClipboardData()"), display ? "copied \u00e9" : "");
    if (display) {
        run("tolvan_native.alert('hello')");
        // Counted right after the call, so the alert has to be pending by the time alert returns.
        // It is dismissed next so that none is left open for a later test.
        EXPECT_EQ(pendingAlertCount(), 1u);
        dismissAlerts();
    }

    // reload with a URL makes it the entry first.
    run("tolvan_native.reload('https://game.example/next.html')");
    EXPECT_EQ(RuntimeOptions::findOptionValue("Entry"), "https://game.example/next.html");
    // Empty text is no new entry: the address from the call before stays.
    run("tolvan_native.reload('')");
    EXPECT_EQ(RuntimeOptions::findOptionValue("Entry"), "https://game.example/next.html");
}

// The player's listener and the scripts' callback hear the same notifications from one
// source, and each goes on when the other stops.
TEST_F(TolvanNativeTest, OneNetworkChangeReachesThePlayerAndTheScriptOnceEach)
{
    // Searches for part of a line, because the line ends with the status, which differs by
    // machine. logCount would need the whole text.
    const auto statusLines = [&] {
        const auto lines = log.lines();
        return std::count_if(lines.begin(), lines.end(),
                             [](const std::string& line) { return line.find("Current Network Status ") != std::string::npos; });
    };
    NetworkReachability::startPlayerListener();
    const std::string status = NetworkReachability::playerStatus();
    std::vector<long> playerSeen;
    NetworkReachability::setPlayerCallback([&](long code) { playerSeen.push_back(code); });
    // Here the listener is an object with onSuccess, while SystemRows passes a plain function;
    // both forms are accepted.
    run("var statusSeen = []; tolvan_native.onNetworkStatusChange({onSuccess: function (s) { statusSeen.push(s); }});");
    // Taken after both listeners are set up, so anything logged while starting them does not count
    // towards the one line expected from the change.
    const auto logged = statusLines();

    NetworkMonitor::emitChangeForTesting();
    // Checked straight after the emit, without a wait or a frame, so the player's callback and the
    // script's both have to run inside that call.
    EXPECT_EQ(playerSeen.size(), 1u);
    EXPECT_EQ(NetworkMonitor::statusText(playerSeen.back()), status);
    EXPECT_EQ(runString("statusSeen.join('|')"), status);
    // Two listeners heard the change but one line is added. It belongs to the player's listener,
    // as the emit after its stop shows: the script hears that one and nothing is logged.
    EXPECT_EQ(statusLines(), logged + 1);

    // The Network stops the player's listener: the script still hears changes, unlogged.
    NetworkReachability::stopPlayerListener();
    NetworkMonitor::emitChangeForTesting();
    EXPECT_EQ(playerSeen.size(), 1u);
    EXPECT_EQ(runNumber("statusSeen.length"), 2);
    EXPECT_EQ(statusLines(), logged + 1);

    // A script that stops listening leaves a restarted player's listener hearing.
    run("tolvan_native.onNetworkStatusChange(null)");
    NetworkReachability::startPlayerListener();
    NetworkReachability::setPlayerCallback([&](long code) { playerSeen.push_back(code); });
    NetworkMonitor::emitChangeForTesting();
    // One notification from the first emit and one from this one. The emit in between came while
    // the player's listener was stopped, and the script's count stays at 2 because it has
    // unsubscribed.
    EXPECT_EQ(playerSeen.size(), 2u);
    EXPECT_EQ(runNumber("statusSeen.length"), 2);
    // TearDown does not stop this listener, and its callback holds a reference to the local
    // playerSeen, so it has to be stopped before the test returns.
    NetworkReachability::stopPlayerListener();
}

TEST_F(TolvanNativeTest, ConsoleSwitchTickAndTimersThroughTheFrameLoop)
{
    std::vector<std::string> consoleEvents;
    // The handler receives the switch as text, "true", not as a boolean.
    setRuntimeInterface("@enableConsole", [&](const std::string& value) { consoleEvents.push_back(value); });
    run("tolvan_native.enableConsole(true)");
    EXPECT_TRUE(consoleEvents.empty()); // never inside the caller
    frame();
    EXPECT_EQ(consoleEvents, std::vector<std::string>{"true"});

    runtime->setRunning(true);
    // The interval of 0 means once per timer pass, not a loop within one. The repeating timer
    // removes itself from inside its own callback at its second run, which has to be possible
    // while the timers are being walked.
    run("var events = [];"
        "tolvan_native.setOnUpdate(function (t) { events.push('tick'); return true; });"
        "var once = tolvan_native.addTimer(function () { events.push('once'); }, 20, false);"
        "var every = tolvan_native.addTimer(function () { events.push('every');"
        "  if (events.filter(function (e) { return e === 'every'; }).length === 2) tolvan_native.removeTimer(every); }, 0, true);");
    // Frame one at 16 ms runs the tick and 'every'; 'once' is still short of its 20 ms. Frame two
    // at 32 ms runs 'once', then 'every' for the second and last time. Frames three and four add
    // nothing but their own mark, which shows that returning true does not register the tick
    // again.
    for (int i = 0; i < 4; ++i) {
        run("events.push('frame');");
        frame(0.016);
    }
    // The tick is one-shot; timers run after it; the 20 ms timer needs two 16 ms passes.
    EXPECT_EQ(runString("events.join(',')"), "frame,tick,every,frame,once,every,frame,frame");
}

TEST_F(TolvanNativeTest, ReleaseBuildsKeepScriptLinesOutOfTheSystemLog)
{
    // Game logs can hold tokens: outside development builds they reach only the log file
    // the developer asked for, never standard error (the system log here).
    const std::string captured = log.home().file("stderr.txt");
    // Flushed before descriptor 2 is replaced, so that earlier text goes to the real standard
    // error and not into the captured file.
    fflush(stderr);
    // Keeps the real standard error so it can be put back. Until then the test must not return
    // early, or the whole process would go on writing to the file; that is why there is no ASSERT
    // in between.
    const int savedStderr = dup(2);
    const int file = open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(file, 2);
    // Switched between two calls in the same context, so the setting has to be read when a line is
    // logged and not once at start.
    setenv("TOLVAN_DEVELOPMENT_BUILD", "0", 1);
    run("tolvan_native.log(1, 'release line')");
    setenv("TOLVAN_DEVELOPMENT_BUILD", "1", 1);
    run("tolvan_native.log(1, 'development line')");
    // The environment belongs to the process: left set, it would change how later tests log.
    unsetenv("TOLVAN_DEVELOPMENT_BUILD");
    fflush(stderr);
    dup2(savedStderr, 2);
    close(savedStderr);
    close(file);
    const std::string systemLog(readFileBytes(captured).view());
    EXPECT_THAT(systemLog, Not(HasSubstr("release line")));
    // Also proves that the capture works; without it, a redirection that caught nothing would make
    // the check above pass.
    EXPECT_THAT(systemLog, HasSubstr("JS:INFO:development line"));
    // The line is kept out of standard error but not lost: the log capture still has it.
    EXPECT_EQ(logCount("JS:INFO:release line"), 1u);
}

TEST_F(TolvanNativeTest, ExternalInterfaceRoundTrip)
{
    std::vector<std::string> calls;
    std::string answer;
    // Hears the name of each interface that is about to be called, before its handler runs. The
    // expected list below fixes that order and shows that the answer sent through callJS is not
    // counted.
    setRuntimeInterface("@interfaceCounter", [&](const std::string& name) { calls.push_back("counter:" + name); });
    setRuntimeInterface("callNative", [&](const std::string& value) {
        calls.push_back("callNative");
        answer = value;
        // The handler answers through "callJS", as the channel bridge does.
        callJsInterface("callJS", value, runtime.get());
    });
    run("var received = [];"
        "tolvan_native.invokeCallback = function (text) { received.push(JSON.parse(text)); };");

    // The same text is written twice, here as UTF-8 and below as script escapes, so the two sides
    // are compared independently. U+1F600 lies outside the 16-bit range and becomes the pair D83D
    // DE00 in the script. Quotes, line breaks and U+2028 and U+2029 are there because they break a
    // message that is pasted into script source without escaping.
    const std::string tricky = "quote \" backslash \\ line\nbreak \r tab \t \u2028 sep \u2029 emoji \U0001F600 nul-free é";
    run("var tricky = " + std::string(R"JS("quote \" backslash \\ line\nbreak \r tab \t \u2028 sep \u2029 emoji \uD83D\uDE00 nul-free \u00e9")JS") + ";"
        "tolvan_native.sendInfoToPlugin(JSON.stringify({functionName: 'callNative', value: tricky}));");
    EXPECT_TRUE(calls.empty()); // queued, not run inside the script's call
    frame();
    ASSERT_EQ(calls, (std::vector<std::string>{"counter:callNative", "callNative"}));
    // Checks the way from script to native; the comparison made inside the script below checks the
    // way back.
    EXPECT_EQ(answer, tricky);
    EXPECT_EQ(runNumber("received.length"), 1);
    EXPECT_EQ(runString("received[0].functionName"), "callJS");
    EXPECT_TRUE(runBool("received[0].value === tricky"));

    // An unknown name logs once and queues nothing; a message that is not JSON names nothing.
    run("tolvan_native.sendInfoToPlugin(JSON.stringify({functionName: 'nobody', value: ''}));"
        "tolvan_native.sendInfoToPlugin('not json');");
    frame();
    EXPECT_EQ(logCount("WARNING:nobody is not found."), 1u);
    EXPECT_EQ(logCount("ERROR:ExternalInterface: length of functionName is 0."), 1u);
    // Still the two entries of the first message: neither the counter nor a handler heard the
    // unknown name.
    EXPECT_EQ(calls.size(), 2u);

    // Native sends without a runtime object are refused with the warning.
    callJsInterface("callJS", "x", nullptr);
    EXPECT_EQ(logCount("WARNING:ExternalInterface is unregistered"), 1u);
}

// Four reports give three events, in the order they were sent: the empty text yields none. The
// code is turned into text, 404 becoming "404", while the url keeps its type, so the number 17
// stays a number.
TEST_F(TolvanNativeTest, LoadErrorEvents)
{
    std::vector<std::string> errors;
    setRuntimeInterface("@onError", [&](const std::string& value) { errors.push_back(value); });
    sendLoadErrorEvent(R"({"url":"https://game.example/a.js","code":404})");
    sendLoadErrorEvent(R"({"url":17,"code":0})");
    sendLoadErrorEvent("");
    // Produces the same kind of event as the calls above, and the player state checked at the end
    // belongs to this report of the page itself.
    reportLoadError(R"({"url":"https://game.example/index.html","code":500})");
    frame();
    EXPECT_EQ(errors, (std::vector<std::string>{
                          R"({"error":"load","url":"https://game.example/a.js","code":"404"})",
                          R"({"error":"load","url":17,"code":"0"})",
                          R"({"error":"load","url":"https://game.example/index.html","code":"500"})",
                      }));
    EXPECT_EQ(runtime->playerState(), PlayerLoadError);
}

TEST_F(TolvanNativeTest, ResourceReads)
{
    // The directory comes back with a trailing slash, although SetUp gave it without one, so names
    // can be appended directly.
    const std::string work = FileTool::getWorkDirectory();
    writeFileBytes(work + "bom.txt", "\xEF\xBB\xBFtext after the mark", 23);
    // Holds a zero byte in the middle. The callback prints the length and the byte at index 3, so
    // "bytes 5 4" shows that reading did not stop at the zero.
    writeFileBytes(work + "data.bin", "\x01\x02\x00\x04\x05", 5);
    writeFileBytes(log.home().file("outside.txt"), "secret", 6);
    // The link's own name lies inside the work directory; its target, which must not be readable,
    // shows up only once the link is resolved.
    symlink(log.home().file("outside.txt").c_str(), (work + "link.txt").c_str());
    run("var got = [];"
        "function cb(tag) { return {"
        "  onSuccess: function (v) { got.push(tag + ':' + (v instanceof ArrayBuffer ? 'bytes ' + v.byteLength + ' ' + new Uint8Array(v)[3] : 'text ' + v)); },"
        "  onError: function (t) { got.push(tag + ':error[' + t + ']'); } }; }");
    // The third argument picks text (0) or bytes (1), the last one an asynchronous read. These
    // reads are synchronous, so the answers stand in call order. A path outside the work directory
    // gets the same empty error as a missing file, so the script cannot tell the two apart. The
    // seventh call has no callback object: it adds no entry and must not throw.
    run("tolvan_native.readResource('" + work + "bom.txt', cb('text'), 0, false);"
        "tolvan_native.readResource('" + work + "data.bin', cb('bytes'), 1, false);"
        "tolvan_native.readResource('" + work + "../outside.txt', cb('dots'), 0, false);"
        "tolvan_native.readResource('" + log.home().file("outside.txt") + "', cb('absolute'), 0, false);"
        "tolvan_native.readResource('" + work + "link.txt', cb('link'), 0, false);"
        "tolvan_native.readResource('/etc/passwd', cb('system'), 0, false);"
        "tolvan_native.readResource('" + work + "bom.txt', 'not an object', 0, false);");
    EXPECT_EQ(runString("got.join('\\n')"), "text:text text after the mark\n"
                                            "bytes:bytes 5 4\n"
                                            "dots:error[]\n"
                                            "absolute:error[]\n"
                                            "link:error[]\n"
                                            "system:error[]");

    // Asynchronous reads answer in a later frame, through the worker pool.
    run("got = [];"
        "tolvan_native.readResource('" + work + "data.bin', cb('async'), 1, true);"
        "tolvan_native.readResource('" + work + "missing', cb('asyncMissing'), 0, true);");
    EXPECT_EQ(runNumber("got.length"), 0);
    ASSERT_TRUE(frameUntil("got.length === 2"));
    // Sorted first, because the two reads run on a worker pool and may finish in either order.
    EXPECT_EQ(runString("got.sort().join('\\n')"), "async:bytes 5 4\nasyncMissing:error[]");
}

TEST_F(TolvanNativeTest, PluginRunsBeforeTheGameAndReportsFailures)
{
    // Without the option nothing is logged.
    const size_t linesBefore = log.lines().size();
    loadPlugin(*runtime->scriptEngine());
    EXPECT_EQ(log.lines().size(), linesBefore);

    const std::string zip = log.home().file("plugin.zip");
    // The entry has to be called plugin.js; the archive further down that holds just other.js
    // counts as a failure.
    writeZip(zip, {{"plugin.js", "var pluginRan = true; tolvan_native.log(1, 'plugin here');"}});
    RuntimeOptions::set("pluginPath", zip);
    loadPlugin(*runtime->scriptEngine());
    EXPECT_TRUE(runBool("pluginRan === true"));
    EXPECT_EQ(logCount("JS:INFO:plugin here"), 1u);
    // The time differs from run to run, so the line is matched by pattern and not counted as a
    // whole.
    EXPECT_TRUE(std::regex_search(log.all(), std::regex("WARNING:load plugin cost [0-9]+ ms")));
    EXPECT_EQ(FileTool::packages().size(), 0u); // nothing of it stays loaded

    const std::string empty = log.home().file("empty.zip");
    writeZip(empty, {{"other.js", "1"}});
    RuntimeOptions::set("pluginPath", empty);
    loadPlugin(*runtime->scriptEngine());
    // The archive opens but has no plugin.js. A file that cannot be opened at all logs the other
    // message, "load plugin package", as checked next.
    EXPECT_EQ(logCount("ERROR:load plugin(" + empty + ") failed"), 1u);

    RuntimeOptions::set("pluginPath", log.home().file("absent.zip"));
    loadPlugin(*runtime->scriptEngine());
    EXPECT_EQ(logCount("ERROR:load plugin package(" + log.home().file("absent.zip") + ") failed"), 1u);

    loadMiniGamePackage();
    // The package is taken from the Entry option set in SetUp, and the failure names that address.
    EXPECT_EQ(logCount("ERROR:load package(https://game.example/index.html) failed"), 1u);
}

TEST_F(TolvanNativeTest, RequestsAgainstALocalServer)
{
    // Needs python3 on the machine. The server ends with this object, so it is declared before the
    // network that talks to it.
    LocalServer server({"python3", LocalServer::sourcePath("tools/testserver/cache_server.py")});
    const auto network = startNetwork(server.url("/index.html"));
    run("var log = [];"
        "function cb(tag) { return {"
        "  onSuccess: function (r, body) { log.push([tag, 'onSuccess', JSON.parse(r), body instanceof ArrayBuffer ? 'bytes' : body]); },"
        "  onError: function (r) { log.push([tag, 'onError', JSON.parse(r)]); },"
        "  onTimeout: function (r) { log.push([tag, 'onTimeout', JSON.parse(r)]); },"
        "  onAbort: function () { log.push([tag, 'onAbort']); } }; }"
        "function names(tag) { return log.filter(function (e) { return e[0] === tag; }).map(function (e) { return e[1]; }).join(','); }");

    // Relative URLs resolve against the document location.
    run("tolvan_native.loadResource('file/a.txt?size=5', cb('load'));"
        "tolvan_native.httpRequest('echo', 'DELETE', '{\"X-Test\":\"1\"}', 'a\\u0000b', false, cb('delete'), 0);"
        "tolvan_native.httpRequest('echo', 'POST', '', new Float32Array(4), false, cb('float'), 0);"
        "tolvan_native.httpRequest('status/404', 'get', '', '', false, cb('missing'), 0);"
        "tolvan_native.httpRequest('slow?ms=3000', 'GET', '', '', false, cb('slow'), 200);");
    // The method has a space in it. The answer is -1 at once, and the callback's onError still
    // arrives later, which is why 'bad' is among the tags awaited below.
    EXPECT_EQ(runNumber("tolvan_native.httpRequest('echo', 'BAD METHOD', '', '', false, cb('bad'), 0)"), -1);
    // The header value contains a line break that would start a second header. The request is
    // still accepted and sent; the echo checked below shows that neither X-Bad nor Injected
    // reached the server.
    EXPECT_EQ(runNumber("tolvan_native.httpRequest('echo', 'GET', '{\"X-Bad\":\"a\\r\\nInjected: 1\"}', '', false, cb('header'), 0)") >= 0, true);
    // Waits until all seven requests have had an answer of some kind, not a particular one, so a
    // wrong outcome shows up in the checks below instead of as a timeout here.
    ASSERT_TRUE(frameUntil("['load','delete','float','missing','slow','header','bad'].every(function (t) { return /onSuccess|onError|onTimeout/.test(names(t)); })"));

    // The joined names hold every callback the request received, so this also fails if a second
    // one followed.
    EXPECT_EQ(runString("names('load')"), "onSuccess");
    EXPECT_EQ(runString("log.filter(function (e) { return e[0] === 'load'; })[0][2].url"), server.url("/file/a.txt?size=5"));
    run("function echo(tag) { return JSON.parse(log.filter(function (e) { return e[0] === tag; })[0][3]); }");
    EXPECT_EQ(runString("echo('delete').method"), "DELETE");
    // The body was sent with a zero character in the middle; a conversion that ended at the zero
    // would give just "a".
    EXPECT_EQ(runString("JSON.stringify(echo('delete').body)"), "\"a\\u0000b\"");
    EXPECT_EQ(runString("echo('delete').headers['X-Test']"), "1");
    // Four 32-bit floats are 16 bytes: the array is sent as its raw memory, not as text.
    EXPECT_EQ(runNumber("echo('float').body.length"), 16);
    // Compared as text, so the error record has exactly these three members in this order.
    EXPECT_EQ(runString("JSON.stringify(log.filter(function (e) { return e[0] === 'missing'; })[0][2])"),
              "{\"url\":\"" + server.url("/status/404") + "\",\"path\":\"\",\"code\":404}");
    // The server answers after 3000 ms but the request allows 200.
    EXPECT_EQ(runString("names('slow')"), "onTimeout");
    EXPECT_TRUE(runBool("echo('header').headers['Injected'] === undefined && echo('header').headers['X-Bad'] === undefined"));
    // A refused method still answers its caller.
    EXPECT_EQ(runString("names('bad')"), "onError");

    // An aborted request is over: its script hears onAbort, and never a later success.
    run("var id = tolvan_native.httpRequest('slow?ms=300', 'GET', '', '', false, cb('aborted'), 0);"
        "tolvan_native.abortNetworkTask(id);");
    // Checked before any frame runs, so onAbort has to be called while abortNetworkTask is still
    // at work.
    EXPECT_EQ(runString("names('aborted')"), "onAbort");
    // Here the wait is meant to run out. 700 ms is well past the 300 ms the server takes, so a
    // late answer would have time to arrive and change the list of names.
    EXPECT_FALSE(MainThread::runUntil([&] {
        frame();
        return runString("names('aborted')") != "onAbort";
    }, std::chrono::milliseconds(700)));

    // Has to come before the local network object is destroyed at the end of the test, since the
    // script functions hold a plain pointer to it.
    setScriptNetwork(nullptr);
}

// require runs what a download left in the cache: by its URL or a name relative to the page,
// decoded as a browser decodes it (the declared charset, else UTF-8 with U+FFFD).
TEST_F(TolvanNativeTest, RequireRunsDownloadedScriptsByUrl)
{
    const std::string site = log.home().file("site");
    std::filesystem::create_directories(site + "/sub");
    auto write = [&](const std::string& name, const std::string& text) { writeFileBytes(site + "/" + name, text.data(), text.size()); };
    write("a.js", "var ranA = 'a';");
    write("sub/b.js", "var ranB = 'b';");
    // E9 is é in ISO-8859-1 but is not valid UTF-8 here. This file and the next hold the same
    // bytes in their strings, so a different result can come just from the charset the response
    // declares.
    write("declared.latin1.js", "// caf\xE9\nvar declared = 'caf\xE9';");
    write("undeclared.js", "// caf\xE9\nvar undeclared = 'caf\xE9';");
    // The name makes the server declare ISO-8859-1, while the file starts with a UTF-8 mark and
    // holds é as C3 A9. Decoded by the declared charset it would give two characters.
    write("marked.latin1.js", "\xEF\xBB\xBFvar marked = 'caf\xC3\xA9';");
    write("paged.js", "var paged = 'caf\xE9';");
    write("own.utf8.js", "var own = 'caf\xC3\xA9';");
    // Each --type pair ties a file ending to a content type. paged.js and undeclared.js match
    // neither ending, so they are the cases without a declared charset.
    LocalServer server({"python3", LocalServer::sourcePath("tools/testing/page_server.py"), "--type",
                        ".latin1.js=text/javascript; charset=ISO-8859-1", "--type",
                        ".utf8.js=text/javascript; charset=utf-8", site});
    const auto network = startNetwork(server.url("/index.html"));

    struct Row {
        std::string name; // what the script downloads and then requires
        const char* check;
        const char* answer;
    };
    const Row rows[] = {
        {server.url("/a.js"), "ranA", "a"},
        {"sub/b.js", "ranB", "b"},
        {"declared.latin1.js", "declared === 'caf\\u00e9'", "true"},
        {"undeclared.js", "undeclared === 'caf\\uFFFD'", "true"},
        {"marked.latin1.js", "marked === 'caf\\u00e9'", "true"}, // the byte-order mark wins
    };
    // require is called inside onSuccess, when the download is in the cache. The entry in ran is
    // made after it, so an exception from require leaves the entry missing and the wait below
    // fails.
    run("var ran = {};"
        "function fetchAndRequire(name) { tolvan_native.loadResource(name, {"
        "  onSuccess: function () { tolvan_native.require(name); ran[name] = 'ran'; },"
        "  onError: function (r) { ran[name] = 'error ' + r; } }); }");
    for (const Row& row : rows) {
        run("fetchAndRequire('" + row.name + "')");
        ASSERT_TRUE(frameUntil("ran['" + row.name + "'] !== undefined")) << row.name;
        EXPECT_EQ(runString("ran['" + row.name + "']"), "ran") << row.name;
        // For a bare name such as ranA the typeof test gives 'missing' if the script did not run,
        // where reading the name would throw.
        EXPECT_EQ(runString("typeof " + std::string(row.check) + " === 'undefined' ? 'missing' : String(" + row.check + ")"), row.answer)
            << row.name;
    }
    EXPECT_EQ(logCount("WARNING:undeclared.js is not valid UTF-8; its invalid bytes became U+FFFD"), 1u);

    // The page's charset (its script element's or its own) decodes a script whose response
    // declared none; a response's charset still wins over it.
    run("function fetchOnly(name) { tolvan_native.loadResource(name, {"
        "  onSuccess: function () { ran[name] = 'fetched'; }, onError: function (r) { ran[name] = 'error ' + r; } }); }");
    // Fetched without being required, so that the scripts are first run by the native calls below,
    // which can pass a page charset.
    for (const char* name : {"paged.js", "own.utf8.js"}) {
        run(std::string("fetchOnly('") + name + "')");
        ASSERT_TRUE(frameUntil(std::string("ran['") + name + "'] === 'fetched'")) << name;
    }
    EXPECT_TRUE(requireScript(*runtime->scriptEngine(), "paged.js", "iso-8859-1"));
    // The response declared UTF-8 and the page says windows-1252. Read by the page's charset, C3
    // A9 would be "Ã©"; the single é checked below shows which one was used.
    EXPECT_TRUE(requireScript(*runtime->scriptEngine(), "own.utf8.js", "windows-1252"));
    EXPECT_TRUE(runBool("paged === 'caf\\u00e9'"));
    EXPECT_TRUE(runBool("own === 'caf\\u00e9'"));
    // Shows that each script so far was found in the cache. It has to stand before the next step,
    // which logs this very text on purpose.
    EXPECT_THAT(log.all(), Not(HasSubstr("does not exist")));

    // A URL that was never downloaded runs nothing.
    run("tolvan_native.require('never.js')");
    // The expected path is built from the full URL, so this also checks that the short name was
    // resolved against the page before the cache was searched.
    EXPECT_EQ(logCount("ERROR:" + FileTool::getWorkDirectory() + urlToCachePath(parseUrl(server.url("/never.js"))).full + " does not exist."), 1u);
    setScriptNetwork(nullptr);
}

TEST_F(TolvanNativeTest, RendererRowsReachAnInstalledRenderer)
{
    // Stands in for the renderer and notes what arrives. The answers are chosen so that a mix-up
    // shows: one point conversion returns just x and the other just y, and the four text sizes are
    // four different numbers.
    struct Recorder : NativeRendererApi {
        std::vector<std::string> calls;
        void nrInit() override { calls.push_back("init"); }
        void nrResize(float w, float h) override { calls.push_back("resize " + std::to_string(int(w)) + "x" + std::to_string(int(h))); }
        // The length arrives in bytes: an Int32Array of 3 is noted as 12.
        void nrUpdate(const uint8_t*, size_t length) override { calls.push_back("update " + std::to_string(length)); }
        void nrUpdateCallbackList(float) override { calls.push_back("callbacks"); }
        void nrRender() override { calls.push_back("render"); }
        void nrRenderDisplayObject(int64_t id, float, bool flag, float, float, float, float) override
        {
            calls.push_back("object " + std::to_string(id) + (flag ? " on" : " off"));
        }
        void nrRenderDisplayObject2(int64_t id, float, float, bool) override { calls.push_back("object2 " + std::to_string(id)); }
        std::string nrLocalToGlobal(int64_t, float x, float y) override { return "{\"x\":" + std::to_string(int(x)) + "}"; }
        std::string nrGlobalToLocal(int64_t, float, float y) override { return "{\"y\":" + std::to_string(int(y)) + "}"; }
        void nrGetPixels(int64_t, int64_t, int64_t, int64_t, uint8_t* target, size_t length) override
        {
            for (size_t i = 0; i < length; ++i)
                target[i] = uint8_t(i + 1);
        }
        void nrActiveBuffer(int64_t, int64_t, int64_t) override { calls.push_back("buffer"); }
        double nrAddCustomImageData(const uint8_t*, size_t length, int64_t, int64_t, int64_t, int64_t) override { return double(length); }
        void nrSetCustomFont(const std::string& name, const std::string& path) override { calls.push_back("font " + name + " " + path); }
        double nrGetTextFieldWidth(int64_t) override { return 11; }
        double nrGetTextFieldHeight(int64_t) override { return 12; }
        double nrGetTextWidth(int64_t) override { return 13; }
        double nrGetTextHeight(int64_t) override { return 14; }
    } recorder;
    // Registered as a plain pointer to a local object, so it has to be taken out again before the
    // test returns.
    setNativeRendererApi(&recorder);
    const std::string font = FileTool::getWorkDirectory() + "a.ttf";
    // The file has to exist: the font's path is resolved to its canonical form before it is passed
    // on, and a name that leads nowhere is dropped.
    writeFileBytes(font, "font", 4);
    // Three fonts are set but one reaches the renderer; the path leading out of the directory and
    // the absent file leave no entry. The render mode and text field calls have no counterpart in
    // the recorder, so they do not appear in the list either.
    run("tolvan_native.nrInit(); tolvan_native.nrSetRenderMode(2); tolvan_native.nrResize(30, 40);"
        "tolvan_native.nrUpdate(new Int32Array(3)); tolvan_native.nrUpdateCallbackList(1); tolvan_native.nrRender();"
        "tolvan_native.nrRenderDisplayObject(7, 0, true, 0, 0, 0, 0); tolvan_native.nrRenderDisplayObject2(8, 0, 0, false);"
        "tolvan_native.nrSendTextFieldData(1, 'abc'); tolvan_native.nrActiveBuffer(1, 2, 3);"
        "tolvan_native.nrSetCustomFont('Sans', '" + font + "'); tolvan_native.nrSetCustomFont('Evil', '../../x.ttf');"
        "tolvan_native.nrSetCustomFont('Missing', 'fonts/absent.ttf');");
    EXPECT_EQ(runString("tolvan_native.nrLocalToGlobal(1, 5, 6)"), "{\"x\":5}");
    EXPECT_EQ(runString("tolvan_native.nrGlobalToLocal(1, 5, 6)"), "{\"y\":6}");
    // One pixel takes four bytes, so a 1 by 1 read exactly fills the array, and the renderer's
    // values land in the script's own memory.
    EXPECT_EQ(runString("var px = new Uint8Array(4); tolvan_native.nrGetPixels(0, 0, 1, 1, px); Array.prototype.join.call(px)"), "1,2,3,4");
    // Sizes the target cannot hold, and empty sizes, never reach the renderer.
    EXPECT_EQ(runString("var small = new Uint8Array(4); tolvan_native.nrGetPixels(0, 0, 2, 1, small);"
                        "tolvan_native.nrGetPixels(0, 0, 0, 1, small); tolvan_native.nrGetPixels(0, 0, -1, -1, small);"
                        "Array.prototype.join.call(small)"),
              "0,0,0,0");
    // A width of 0 is refused with -1 before the renderer is asked. With 2 by 1 the eight bytes
    // are enough, and the recorder's answer, the length it was given, comes back as 8.
    EXPECT_EQ(runNumber("tolvan_native.nrAddCustomImageData(new Uint8Array(8), 0, 1, 0, 0)"), -1);
    EXPECT_EQ(runNumber("tolvan_native.nrAddCustomImageData(new Uint8Array(8), 2, 1, 0, 0)"), 8);
    EXPECT_EQ(runString("[tolvan_native.nrGetTextFieldWidth(1), tolvan_native.nrGetTextFieldHeight(1),"
                        " tolvan_native.nrGetTextWidth(1), tolvan_native.nrGetTextHeight(1)].join()"),
              "11,12,13,14");
    // The list is compared whole, so an extra call or a different order fails too.
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"init", "resize 30x40", "update 12", "callbacks", "render",
                                                         "object 7 on", "object2 8", "buffer",
                                                         "font Sans " + std::filesystem::canonical(font).string()}));
    setNativeRendererApi(nullptr);
}

TEST_F(TolvanNativeTest, SavedPicturesLandInPicturesUnderOurOwnName)
{
    const std::filesystem::path pictures = log.home().file("Pictures");
    // With the error code, a folder that does not exist gives an empty list instead of an
    // exception.
    auto saved = [&] {
        std::vector<std::filesystem::path> found;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(pictures, error))
            found.push_back(entry.path());
        return found;
    };
    run("tolvan_native.saveToFile('../../../etc/evil.png', tolvan_native.toDataUrl(new Uint8Array(16), 2, 2))");
    EXPECT_FALSE(saveDataUrlToPhotosAlbum("data:text/plain;base64,aGVsbG8="));
    // Labelled as PNG but still refused, so the type in the URL is not enough: the content is
    // looked at as well.
    EXPECT_FALSE(saveDataUrlToPhotosAlbum("data:image/png;base64,aGVsbG8="));
    EXPECT_FALSE(saveDataUrlToPhotosAlbum("not a data url"));
    // One picture, under our own name whatever the script asked for, and a real PNG.
    const auto after = saved();
    // Fatal, because the checks below read the first entry. The count covers the three refused
    // calls too: none of them may leave a file behind.
    ASSERT_EQ(after.size(), 1u);
    EXPECT_TRUE(std::regex_match(after[0].filename().string(), std::regex(R"(Game \d{4}-\d{2}-\d{2} \d{2}-\d{2}-\d{2}\.png)")))
        << after[0];
    // Compares the eight bytes that open every PNG file.
    EXPECT_EQ(readFileBytes(after[0].string()).view().substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_FALSE(std::filesystem::exists("/etc/evil.png"));
}

} // namespace
} // namespace tolvan::test
