#pragma once
// A mini-game sandbox for the file system's tests: a work directory with its roots in a
// temporary home, a game package, a worker pool drained like the frame loop, a real
// JavaScriptCore context with `fs` installed, and a recorder of what callback objects hear.

#include "base/FileHelpers.h"
#include "base/FrameTasks.h"
#include "base/WorkerPool.h"
#include "platform/MainThread.h"
#include "runtime/core/tests/support/ScriptTesting.h"
#include "runtime/io/FileTool.h"
#include "runtime/io/fs/FileSystemRoots.h"
#include "runtime/io/fs/FsBindings.h"
#include "runtime/io/tests/support/ZipBuilder.h"

#include <chrono>
#include <string>
#include <thread>

namespace tolvan::test {

// Every call a callback object gets: log entries [tag, "ok" | "err", arguments...], with an
// ArrayBuffer shown as "AB:" and its bytes. result(tag) is the tag's entries as JSON.
inline const char* const kFsRecorder = R"JS(
var log = [], progress = {}, headers = {}, aborted = {};
function show(value) {
    if (value instanceof ArrayBuffer) return 'AB:' + String.fromCharCode.apply(null, new Uint8Array(value));
    return value;
}
function entry(tag, what, args) { log.push([tag, what].concat(Array.prototype.slice.call(args).map(show))); }
function cb(tag) {
    return {
        onSuccess: function () { entry(tag, 'ok', arguments); },
        onError: function () { entry(tag, 'err', arguments); },
        onProgress: function (expected, written) { progress[tag] = [expected, written]; },
        onHeader: function (json) { headers[tag] = JSON.parse(json); },
        onAbort: function () { aborted[tag] = true; }
    };
}
function calls(tag) { return log.filter(function (e) { return e[0] === tag; }).map(function (e) { return e.slice(1); }); }
function result(tag) { return JSON.stringify(calls(tag)); }
)JS";

class FsSandboxTest : public ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        work = log.home().file("minigame/");
        FileTool::createDirectory(work);
        FileTool::setWorkDirectory(work);
        FileSystemRoots::init(work);
        outside = log.home().file("outside");
        makeDirectories(outside);
        writeFileBytes(outside + "/secret.txt", "secret", 6);
        buildZip(log.home().file("game.zip"), {{"images/a.png", "PNG!"}, {"game.js", "var g = 1;"}, {"data/text.txt", "hello"}});
        FileTool::packages().addPackage(log.home().file("game.zip"));
        createWorkerPool();
        for (int i = 0; i < 2; ++i)
            addWorkerThread(placeholderContext());
        installFunctionSet(context, fsFunctionSet(), global());
        run(kFsRecorder);
    }
    void TearDown() override
    {
        destroyWorkerPool();
        FileTool::closePackages();
        FileSystemRoots::clear();
        FileTool::reset();
        ScriptTest::TearDown();
    }

    // The pool only checks that it was given a context.
    static NativeContext* placeholderContext()
    {
        static int placeholder;
        return reinterpret_cast<NativeContext*>(&placeholder);
    }

    // Drains the frame queue and the main loop, as frames do, until `condition` holds.
    bool waitFor(const std::string& condition, std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            runFrameTasks();
            MainThread::runPending();
            if (runBool(condition))
                return true;
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    // Runs `call` with "CB" standing for a fresh callback object; waits for its answer when
    // `wait`, and answers what it heard as JSON.
    std::string answer(std::string call, bool wait)
    {
        const std::string tag = "t" + std::to_string(++calls_);
        for (size_t at = call.find("CB"); at != std::string::npos; at = call.find("CB", at))
            call.replace(at, 2, "cb('" + tag + "')");
        run(call);
        if (wait) {
            EXPECT_TRUE(waitFor("calls('" + tag + "').length > 0")) << call;
        }
        return runString("result('" + tag + "')");
    }

    std::string work;    // ends with "/"
    std::string outside; // a folder beside the work directory that scripts must never reach

private:
    int calls_ = 0;
};

} // namespace tolvan::test
