// The engine in a real JavaScriptCore context: the script world it builds, calls into
// scripts, the one exception report path and the console.

#include "runtime/core/ConsoleHooks.h"
#include "runtime/core/CoreFunction.h"
#include "runtime/core/ScriptCall.h"
#include "runtime/core/tests/support/ScriptTesting.h"
#include "runtime/core/tests/support/TestObjects.h"

#include "base/GrowingBytes.h"

#include <chrono>
#include <thread>

namespace tolvan::test {
namespace {

using testing::HasSubstr;

// Runs a live script engine through the ScriptTest fixture and checks what comes out on both
// sides. A test feeds script text to the engine, then reads the result back from script globals,
// from the lists the host fills (jsErrors, fpsLogs, events, remoteRecords) or from the captured
// log. Options and mode are set on the host before the engine starts, so tests that need others
// stop it, change the host and start it again. Script globals belong to one engine's context and
// have to be set up anew after a restart.
class ScriptEngineTest : public ScriptTest {
protected:
    // Replaces the whole option map instead of merging into it, and puts miniGame back to false
    // unless the caller passes it. The host is changed between stop and start, so the old engine
    // is gone before its settings change and the new one starts with them in place.
    void restartWith(std::map<std::string, bool> options, bool miniGame = false)
    {
        stopEngine();
        host.options = std::move(options);
        host.miniGame = miniGame;
        startEngine();
    }
    // Hands `count` messages of 20 MiB to the page, which keeps the first `kept` in `kept` and
    // the rest in `dropped`; returns the storage of those kept. Not inlined: no buffer's pointer
    // stays on the stack for the collector to find.
    __attribute__((noinline)) uint64_t handOverMessages(int count, int kept)
    {
        const std::vector<uint8_t> message(20 << 20, 7);
        uint64_t keptBytes = 0;
        for (int i = 0; i < count; ++i) {
            GrowingBytes bytes(message.data(), message.size());
            // Capacity is read before the move below, which gives the storage away. The sum is of
            // capacities, not sizes, because the caller compares it with the byte counters of
            // GrowingBytes.
            if (i < kept)
                keptBytes += bytes.capacity();
            JSObjectRef buffer = adoptJsArrayBuffer(context, std::move(bytes));
            EXPECT_NE(buffer, nullptr);
            setNamedProperty(context, global(), "message", buffer);
            // Clearing the global leaves the array as the only script reference. Otherwise the
            // last dropped message would stay reachable through `message` and its storage could
            // not come back.
            run(i < kept ? "kept.push(message); message = null;" : "dropped.push(message); message = null;");
        }
        return keptBytes;
    }
    // Picks the lines that begin with "JS:"; rfind with position 0 matches at the start only. A
    // report such as "ERROR:JS Error: ..." holds the same letters further in and is left out.
    std::vector<std::string> consoleLines() const
    {
        std::vector<std::string> result;
        for (const std::string& line : log.lines()) {
            if (line.rfind("JS:", 0) == 0)
                result.push_back(line);
        }
        return result;
    }
};

TEST_F(ScriptEngineTest, BuildsTheScriptWorld)
{
    // One option is on and the other off, so a value that ignored the map would show. nativeRender
    // is read back as a plain global, nativeGLBatch as a property of tolvan_native.
    restartWith({{"nativeRender", true}, {"nativeGLBatch", false}});
    EXPECT_TRUE(host.nativeRender);
    EXPECT_TRUE(runBool("nativeRender === true"));
    EXPECT_TRUE(runBool("tolvan_native.global === this"));
    EXPECT_TRUE(runBool("tolvan_native.nativeConsole === true"));
    EXPECT_EQ(runString("tolvan_native.jsengine"), "jsc");
    EXPECT_TRUE(runBool("tolvan_native.nativeGLBatch === false"));
    ASSERT_NE(engine->runtimeObject(), nullptr);
    // Compares object identity: the native runtime object has to wrap the very object scripts see
    // as tolvan_native, or hooks set by a script would not be found from native code.
    EXPECT_EQ(engine->runtimeObject()->jsObject, JSValueToObject(context, run("tolvan_native"), nullptr));
    EXPECT_EQ(ScriptEngine::fromContext(context), engine.get());
}

TEST_F(ScriptEngineTest, DomParserIsOfferedInBrowserModeOnly)
{
    // The test keeps its own reference to the parser across both restarts. At the end host.parser
    // is cleared before that reference is released, so the host is not left pointing at an object
    // the test has given up.
    auto* parser = new Counter(9);
    host.parser = parser;
    restartWith({});
    EXPECT_EQ(runNumber("tolvan_native.DomParser.value"), 9);
    restartWith({}, true);
    EXPECT_TRUE(runBool("tolvan_native.DomParser === undefined"));
    host.parser = nullptr;
    NativeObject::unref(parser);
}

TEST_F(ScriptEngineTest, EvaluateAnswersTheRawResult)
{
    ScriptValue result = engine->evaluate("6 * 7", "tolvan://test/answer.js");
    // Stops the test on any other type, because raw() below is only meaningful for a Raw value.
    ASSERT_EQ(result.type(), ScriptType::Raw);
    EXPECT_EQ(jsValueToNumber(context, result.raw()), 42);
    EXPECT_TRUE(host.jsErrors.empty());
}

TEST_F(ScriptEngineTest, CallsScriptHooksAndCallbackObjectsByName)
{
    // Both hooks and callbacks append to one array, so a single join checks arguments and order
    // together. `this === request` also shows that the callback object is the receiver of the
    // call.
    run("var got = [];"
        "tolvan_native.launch = function (a, b) { got.push('launch:' + a + ':' + b); return 'started'; };"
        "var request = { onSuccess: function (t) { got.push('ok:' + t + ':' + (this === request)); },"
        "                onError: function (t) { got.push('error:' + t); } };");
    const ScriptValue launchArgs[] = {ScriptValue::fromCStringView("game.js"), ScriptValue::fromInt(2)};
    ScriptValue started = callJsMethod(engine->runtimeObject(), ResultType::String, "launch", 2, launchArgs);
    EXPECT_STREQ(started.string(), "started");

    // The returned native object carries a reference that the test releases once both callbacks
    // have run.
    NativeObject* request = toNativeObject(context, run("request"));
    const ScriptValue text[] = {ScriptValue::fromCStringView("done")};
    callJsMethodByIndex(request, ResultType::Ignore, JsStringIndex::OnSuccess, 1, text);
    callJsMethodByIndex(request, ResultType::Ignore, JsStringIndex::OnError, 1, text);
    EXPECT_EQ(runString("got.join()"), "launch:game.js:2,ok:done:true,error:done");

    // Missing hooks and non-functions answer the requested type's empty value.
    EXPECT_TRUE(callJsMethod(engine->runtimeObject(), ResultType::Value, "nothing", 0, nullptr).isUndefined());
    run("tolvan_native.notAFunction = 3;");
    EXPECT_EQ(callJsMethod(engine->runtimeObject(), ResultType::Number, "notAFunction", 0, nullptr).number(), 0);
    // A null target is accepted as well, and the answer still has the requested Bool type.
    EXPECT_EQ(callJsMethod(nullptr, ResultType::Bool, "launch", 0, nullptr).type(), ScriptType::Bool);
    NativeObject::unref(request);
    EXPECT_TRUE(host.jsErrors.empty());
}

TEST_F(ScriptEngineTest, ArgumentsBeyondTheInlineEightReachTheScript)
{
    // Sums whatever arguments arrive, so a lost, doubled or damaged one changes the result: 1 to
    // 12 gives 78, and the first eight alone give 36. The second call passes exactly eight and so
    // sits on the boundary itself.
    CoreFunction* sum = toCoreFunction(context, run("(function () { var s = 0; for (var i = 0; i < arguments.length; ++i) s += arguments[i]; return s; })"));
    std::vector<ScriptValue> args;
    for (int i = 1; i <= 12; ++i)
        args.push_back(ScriptValue::fromInt(i));
    EXPECT_EQ(sum->call(ResultType::Number, nullptr, args.size(), args.data()).number(), 78);
    EXPECT_EQ(sum->call(ResultType::Number, nullptr, 8, args.data()).number(), 36);
    NativeObject::unref(sum);
}

TEST_F(ScriptEngineTest, AThrowingCallIsReportedThroughTheOnePath)
{
    run("var hooked = [];"
        "tolvan_native.onError = function (e) { hooked.push(String(e)); };"
        "function failing() { throw new Error('boom'); }");
    CoreFunction* failing = toCoreFunction(context, run("failing"));
    // The exception does not reach the native caller: it gets 0 in the type it asked for, so the
    // result alone cannot tell a failed call from one that returned 0.
    ScriptValue result = failing->call(ResultType::Number, nullptr, 0, nullptr);
    EXPECT_EQ(result.type(), ScriptType::Number);
    EXPECT_EQ(result.number(), 0);
    NativeObject::unref(failing);

    EXPECT_EQ(runString("hooked.join()"), "Error: boom");
    // One throw leaves exactly one entry in each list. The fpsLogs entry carries the message
    // alone, while jsErrors and the log carry the stack too.
    ASSERT_EQ(host.fpsLogs.size(), 1u);
    EXPECT_EQ(host.fpsLogs[0], "2:Error: boom\n");
    ASSERT_EQ(host.jsErrors.size(), 1u);
    EXPECT_THAT(host.jsErrors[0], HasSubstr("Error: boom\n    at failing ("));
    EXPECT_THAT(log.all(), HasSubstr("ERROR:JS Error: Error: boom\n    at failing ("));
}

TEST_F(ScriptEngineTest, ALoadErrorReportsTheUrlLineColumnAndStack)
{
    run("tolvan_native.onError = function () {};");
    // `null.x` stands on the third line of the source, hence the ":3:" expected in the stack
    // below. The column after it is left open.
    ScriptValue result = engine->evaluate("var a = 1;\nfunction f() {\n  null.x;\n}\nf();", "tolvan://native/WebGame.js");
    EXPECT_TRUE(result.isUndefined());
    std::string text = log.all();
    EXPECT_THAT(text, HasSubstr("ERROR:load tolvan://native/WebGame.js error\n"));
    ASSERT_EQ(host.jsErrors.size(), 1u);
    EXPECT_THAT(host.jsErrors[0], HasSubstr("TypeError"));
    EXPECT_THAT(host.jsErrors[0], HasSubstr("    at f (tolvan://native/WebGame.js:3:"));
    // Looks at the first entry only: the load line has to come ahead of anything else this error
    // logs there.
    EXPECT_EQ(host.fpsLogs.front(), "2:load tolvan://native/WebGame.js error\n");
}

TEST_F(ScriptEngineTest, ASyntaxErrorNamesTheSourceUrlLineAndColumn)
{
    engine->evaluateReporting("var ok = 1;\n\nvar = broken;\n", "tolvan://native/WAGame.js", 0);
    std::string text = log.all();
    EXPECT_THAT(text, HasSubstr("ERROR:load tolvan://native/WAGame.js error\n"));
    ASSERT_EQ(host.jsErrors.size(), 1u);
    const std::string& report = host.jsErrors[0];
    EXPECT_EQ(report.rfind("SyntaxError: ", 0), 0u) << report;
    // Second line: the script's URL, line and column joined by colons (this engine gives
    // syntax errors no column, which reads as 0); a syntax error has no stack.
    size_t second = report.find('\n') + 1;
    // Only the text after the first newline is compared exactly, since the wording of the message
    // is the engine's. With no newline, npos + 1 wraps to 0 and the whole report is compared,
    // which fails without reading out of range.
    EXPECT_EQ(report.substr(second), "tolvan://native/WAGame.js:3:0\n    at undefined\n") << report;
    EXPECT_THAT(text, HasSubstr("ERROR:JS Error: SyntaxError: "));
}

TEST_F(ScriptEngineTest, AThrowingOnErrorHookIsNotReportedAgain)
{
    // The hook throws on each call. If its own exception took the report path again, the hook
    // would be entered a second time, so `seen` staying at 1 shows the path is closed while a
    // report runs.
    run("var seen = 0; tolvan_native.onError = function () { ++seen; throw new Error('in hook'); };");
    engine->evaluate("throw new Error('first');", "tolvan://test/first.js");
    EXPECT_EQ(runNumber("seen"), 1);
    ASSERT_EQ(host.jsErrors.size(), 1u);
    EXPECT_THAT(host.jsErrors[0], HasSubstr("Error: first"));
    // The path is free again afterwards.
    engine->evaluate("throw new Error('second');", "tolvan://test/second.js");
    EXPECT_EQ(host.jsErrors.size(), 2u);
}

TEST_F(ScriptEngineTest, ConsoleLinesCarryTheirLevels)
{
    // Six calls give five lines, because console.log() without arguments writes nothing. Arguments
    // are joined by single spaces, and an object appears as its script string, [object Object].
    run("console.log(); console.log('text', 1, true); console.info('i'); console.debug('d');"
        "console.warn('w'); console.error('e', {a: 1});");
    EXPECT_EQ(consoleLines(), (std::vector<std::string> {"JS:INFO:text 1 true", "JS:INFO:i", "JS:DEBUG:d",
                                                         "JS:WARNING:w", "JS:ERROR:e [object Object]"}));
    EXPECT_TRUE(runBool("typeof console.assert === 'function'"));
}

TEST_F(ScriptEngineTest, NoLogcatSilencesTheLogButKeepsTheSavedConsole)
{
    stopEngine();
    // The variable has to be set while the engine starts, and it belongs to the whole process, so
    // it is removed straight afterwards to keep it from later tests.
    setenv("TOLVAN_DEVELOPMENT_BUILD", "1", 1);
    host.options = {{"jsConsole.noLogcat", true}};
    startEngine();
    unsetenv("TOLVAN_DEVELOPMENT_BUILD");
    ASSERT_TRUE(engine->consoleHooks()->passThrough);
    // Replace what the engine saved by a recorder, as if it were the engine's own console.
    JSObjectRef recorder = JSValueToObject(context, run("var passed = []; (function (t) { passed.push(t); })"), nullptr);
    // The swap keeps the protect counts even: the old function loses its protection and the
    // recorder gains one before it is stored. No script variable refers to the recorder, so
    // without the protection the collector could free it while `saved` still points to it.
    JSValueUnprotect(context, engine->consoleHooks()->saved[2]);
    JSValueProtect(context, recorder);
    engine->consoleHooks()->saved[2] = recorder;
    run("console.log('quiet')");
    EXPECT_TRUE(consoleLines().empty());
    // The call went to slot 2 of `saved`, so that slot serves console.log, and the text still
    // reaches it although nothing was logged.
    EXPECT_EQ(runString("passed.join()"), "quiet");
}

TEST_F(ScriptEngineTest, RemoteConsoleRecordsAndEvents)
{
    // The script supplies encodeArgs, and the remote record shows its output: the number 2 arrives
    // as the string "2".
    run("tolvan_native.encodeArgs = function () { return Array.prototype.map.call(arguments, String); };");
    engine->enableConsole(true);
    ASSERT_EQ(host.events.size(), 1u);
    EXPECT_EQ(host.events[0], (std::pair<std::string, std::string>("@enableConsole", "true")));
    run("console.warn('a', 2)");
    ASSERT_EQ(host.remoteRecords.size(), 1u);
    // Compared in full, so a warning has no field after its args. The error record below goes on
    // with a stack.
    EXPECT_EQ(host.remoteRecords[0], R"({"type":"warn","args":["a","2"]})");
    run("function thrower() { console.error('bad'); } thrower();");
    ASSERT_EQ(host.remoteRecords.size(), 2u);
    EXPECT_THAT(host.remoteRecords[1], HasSubstr(R"("type":"error","args":["bad"],"stack":")"));
    // A thrown string that nobody catches also becomes a record of type error, its text prefixed
    // with "Uncaught ".
    engine->evaluateReporting("throw 'up';", "tolvan://test/up.js", 0);
    ASSERT_EQ(host.remoteRecords.size(), 3u);
    EXPECT_THAT(host.remoteRecords[2], HasSubstr(R"({"type":"error","args":["Uncaught up"])"));
    engine->enableConsole(false);
    EXPECT_EQ(host.events.back().second, "false");
}

TEST_F(ScriptEngineTest, TouchesReachTheHookAsArrays)
{
    run("var touch; tolvan_native.touchDown = function (n, ids, xs, ys) { touch = [n, ids.join(), xs.join(), ys.join()].join(' '); };");
    // 5000000000 does not fit in 32 bits, so an id narrowed on the way would come out as another
    // number. The coordinates are exact in binary, which lets their text be compared exactly:
    // 4.25f prints as 4.25.
    const int64_t ids[] = {1, 5000000000};
    const float xs[] = {1.5f, 2};
    const float ys[] = {3, 4.25f};
    engine->dispatchTouches("touchDown", 2, ids, xs, ys);
    EXPECT_EQ(runString("touch"), "2 1,5000000000 1.5,2 3,4.25");
}

// A byte that is not UTF-8 (a Latin-1 comment) becomes U+FFFD as in a browser; the script
// still runs, and the problem is logged once.
TEST_F(ScriptEngineTest, TextThatIsNotUtf8StillRunsWithReplacementCharacters)
{
    // 0xE9 and 0xE0 would each start a three-byte sequence, but what follows is a space, a letter
    // or a quote. Each such byte therefore becomes one U+FFFD and the character after it survives.
    const std::string source = "// caf\xE9 au lait\nvar word = 'd\xE9j\xE0'; var seen = 1;";
    engine->evaluateReporting(source.c_str(), "tolvan://test/latin1.js", 0);
    EXPECT_EQ(runNumber("seen"), 1);
    EXPECT_TRUE(runBool("word === 'd\\uFFFDj\\uFFFD'"));
    const ScriptValue result = engine->evaluate("'\xFF' + 'ok'", "tolvan://test/value.js");
    ASSERT_EQ(result.type(), ScriptType::Raw);
    // EF BF BD is U+FFFD written in UTF-8, so the replacement is a real character in the script's
    // string and comes back as such.
    EXPECT_EQ(jsValueToStdString(context, result.raw()), "\xEF\xBF\xBDok");
    EXPECT_TRUE(host.jsErrors.empty());
    const auto lines = log.lines();
    // The source holds three bad bytes yet must give one warning, so the whole line is counted,
    // not just searched for.
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "WARNING:tolvan://test/latin1.js is not valid UTF-8; its invalid bytes became U+FFFD"),
              1);
}

TEST_F(ScriptEngineTest, ANewEngineAfterTheFirstReusesTheClasses)
{
    registerScriptClass(context, counterScriptClass, global());
    EXPECT_EQ(runNumber("new Counter(1).add(1, 1)"), 3);
    stopEngine();
    startEngine();
    // The new context has its own global object and needs the constructor again, while
    // counterScriptClass is the same definition as before. 2 + 1 + 1 = 4 shows that its methods
    // work there too.
    registerScriptClass(context, counterScriptClass, global());
    EXPECT_EQ(runNumber("new Counter(2).add(1, 1)"), 4);
}

// Storage handed to the engine (a binary message's) that the page dropped: the engine collects
// only as the script allocates, so in a page gone quiet it would stay for good. Frames step
// until the storage comes back (a second after the last was handed over); what the page still
// keeps stays until the engine ends.
TEST_F(ScriptEngineTest, StorageThePageDroppedComesBackOnceNoMoreIsHandedOver)
{
    // The counters are static and cover the whole process, so the test works with differences from
    // these starting values.
    const uint64_t handedBefore = GrowingBytes::handedBytes(), mappedBefore = GrowingBytes::mappedBytes();
    run("var kept = [], dropped = [];");
    const uint64_t keptBytes = handOverMessages(10, 2);
    // All ten messages are still reachable here, eight of them through `dropped`: 10 × 20 MiB is
    // the 200 MiB expected as a minimum.
    EXPECT_GE(GrowingBytes::handedBytes() - handedBefore, 200u << 20);
    run("dropped = null;");
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The deadline only keeps a failure from hanging: if the storage never comes back, the loop
    // ends after 60 seconds and the exact comparison below fails.
    while (GrowingBytes::handedBytes() - handedBefore > keptBytes && std::chrono::steady_clock::now() < giveUp) {
        engine->onFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    EXPECT_EQ(GrowingBytes::handedBytes() - handedBefore, keptBytes);
    EXPECT_EQ(GrowingBytes::mappedBytes() - mappedBefore, keptBytes);
    // 20971520 is 20 × 1024 × 1024. Reading the last byte of each kept buffer shows that its
    // memory is still mapped and unchanged after the others were given back.
    EXPECT_TRUE(runBool("kept.length === 2 && kept.every(function (b) { return b.byteLength === 20971520 && new Uint8Array(b)[20971519] === 7; })"));
    stopEngine();
    // Stopping the engine releases the two kept messages as well, so both counters return to where
    // they began.
    EXPECT_EQ(GrowingBytes::handedBytes(), handedBefore);
    EXPECT_EQ(GrowingBytes::mappedBytes(), mappedBefore);
}

} // namespace
} // namespace tolvan::test
