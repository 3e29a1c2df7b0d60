#pragma once
// A real JavaScriptCore context for tests: an engine with a recording host, a log file to
// read back the runtime log, and helpers to run scripts. Header only, so the folder's other
// tests do not link it.

#include "base/FileHelpers.h"
#include "base/RuntimeLog.h"
#include "runtime/core/JsValueHelpers.h"
#include "runtime/core/NativeObject.h"
#include "runtime/core/ScriptEngine.h"
#include "runtime/core/ScriptEngineHost.h"
#include "tools/testing/TempHome.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace tolvan::test {

struct RecordingHost : ScriptEngineHost {
    std::map<std::string, bool> options;
    bool miniGame = false;
    bool nativeRender = false;
    std::vector<std::string> fpsLogs;
    std::vector<std::string> jsErrors;
    std::vector<std::pair<std::string, std::string>> events;
    std::vector<std::string> remoteRecords;
    NativeObject* parser = nullptr;
    const ScriptBindingTable* bindings = nullptr;

    bool boolOption(const char* key) const override
    {
        auto found = options.find(key);
        return found != options.end() && found->second;
    }
    const ScriptBindingTable* scriptBindings() const override { return bindings; }
    bool isMiniGame() const override { return miniGame; }
    void setNativeRender(bool on) override { nativeRender = on; }
    void sendFpsLog(int type, const std::string& text) override { fpsLogs.push_back(std::to_string(type) + ":" + text); }
    void sendJsErrorEvent(const std::string& text) override { jsErrors.push_back(text); }
    void callNativeInterface(const std::string& name, const std::string& value) override { events.emplace_back(name, value); }
    NativeObject* domParser() override { return parser; }
    void remoteConsoleSink(const std::string& json) override { remoteRecords.push_back(json); }
};

// Lines the runtime logger wrote while the capture lived, as "LEVEL:text".
class LogCapture {
public:
    LogCapture()
    {
        makeDirectories(home_.file("log"));
        setupLogFile(home_.path() + "/", false, "true");
    }
    ~LogCapture() { disableLogFile(); }

    std::vector<std::string> lines() const
    {
        ByteBuffer bytes = readFileBytes(home_.file("log/log.txt"));
        std::vector<std::string> result;
        std::istringstream stream(std::string(bytes.view()));
        std::string line;
        while (std::getline(stream, line)) {
            // "[date time]LEVEL:text": continuation lines of multi-line texts are kept as they are.
            if (!line.empty() && line[0] == '[' && line.find(']') != std::string::npos)
                result.push_back(line.substr(line.find(']') + 1));
            else if (!result.empty())
                result.back() += "\n" + line;
        }
        return result;
    }
    std::string all() const
    {
        std::string text;
        for (const std::string& line : lines())
            text += line + "\n";
        return text;
    }
    const TempHome& home() const { return home_; }

private:
    TempHome home_;
};

class ScriptTest : public testing::Test {
protected:
    void SetUp() override { startEngine(); }
    void TearDown() override { stopEngine(); }

    void startEngine()
    {
        engine = std::make_unique<ScriptEngine>(host);
        engine->createGlobalContext();
        context = engine->globalContext();
    }
    void stopEngine()
    {
        if (engine)
            engine->destroy();
        engine.reset();
        context = nullptr;
    }

    JSObjectRef global() const { return JSContextGetGlobalObject(context); }

    // Evaluates directly (not through the engine's report path) and fails on an exception.
    JSValueRef run(const std::string& source)
    {
        JSStringRef script = JSStringCreateWithUTF8CString(source.c_str());
        JSValueRef exception = nullptr;
        JSValueRef result = JSEvaluateScript(context, script, nullptr, nullptr, 1, &exception);
        JSStringRelease(script);
        EXPECT_EQ(exception, nullptr) << source << "\n" << (exception ? exceptionText(context, exception) : "");
        return result ? result : JSValueMakeUndefined(context);
    }
    double runNumber(const std::string& source) { return jsValueToNumber(context, run(source)); }
    std::string runString(const std::string& source) { return jsValueToStdString(context, run(source)); }
    bool runBool(const std::string& source) { return jsValueToBool(context, run(source)); }

    LogCapture log;
    RecordingHost host;
    std::unique_ptr<ScriptEngine> engine;
    JSGlobalContextRef context = nullptr;
};

// Defines shrinking(bytes, fill): a Uint8Array over a resizable ArrayBuffer of `bytes`
// bytes filled with `fill`, and arg(value), an argument whose valueOf empties that buffer
// (the engine gives the memory back) and answers `value`.
inline const char* const kShrinkingArrayScript = R"(
function shrinking(bytes, fill) {
    var buffer = new ArrayBuffer(bytes, {maxByteLength: bytes});
    var view = new Uint8Array(buffer);
    view.fill(fill || 0);
    return {view: view, arg: function (value) { return {valueOf: function () { buffer.resize(0); return value; }}; }};
}
)";

struct ScriptCase {
    const char* label;
    const char* script; // answers true when the case holds
};

// The labels of the cases whose script does not answer true, one a line. For tables that run
// in a child process, where a case that goes wrong may crash instead of answering.
template <typename RunBool>
std::string failingCases(std::initializer_list<ScriptCase> cases, RunBool&& runBool)
{
    std::string failed;
    for (const ScriptCase& row : cases) {
        if (!runBool(row.script))
            failed += std::string(row.label) + "\n";
    }
    return failed;
}

} // namespace tolvan::test
