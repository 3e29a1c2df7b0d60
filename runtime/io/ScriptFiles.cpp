#include "runtime/io/ScriptFiles.h"

#include "base/ByteBuffer.h"
#include "base/RuntimeLog.h"
#include "base/TextDecoding.h"
#include "base/WorkerPool.h"
#include "runtime/core/JsStringTable.h"
#include "runtime/core/NativeObject.h"
#include "runtime/core/ScriptCall.h"
#include "runtime/core/ScriptEngine.h"
#include "runtime/core/ScriptEngineHost.h"
#include "runtime/io/FileTool.h"
#include "runtime/io/HttpCache.h"
#include "runtime/io/HttpResponseHeader.h"
#include "runtime/io/Network.h"
#include "runtime/io/ScriptPathPolicy.h"
#include "runtime/io/ScriptRequestFunctions.h"

#include <memory>

namespace tolvan {
namespace {

struct ReadResourceTask {
    bool exists = false;
    ByteBuffer data;
    std::string path;
    NativeObject* callback = nullptr; // one protected reference for the task's life
    int64_t type = 0;
    // Decided on the main thread: the policy reads the options, which live there.
    bool allowed = false;

    ~ReadResourceTask() { NativeObject::release(callback); }
};

// Worker or caller: touches only the task and the file layer.
void readStep(ReadResourceTask& task)
{
    if (!task.allowed) {
        task.exists = false;
        return;
    }
    task.exists = FileTool::isFileExist(task.path);
    if (!task.exists)
        return;
    task.data = task.type == 1 ? FileTool::readFileData(task.path) : FileTool::readFileText(task.path);
}

// Main thread.
void completeStep(ReadResourceTask& task)
{
    if (task.exists) {
        if (task.type == 1) {
            const ScriptValue args[] = {ScriptValue::fromBytesView(task.data.data(), task.data.size())};
            callJsMethodByIndex(task.callback, ResultType::Ignore, JsStringIndex::OnSuccess, 1, args);
        } else {
            // The text buffer ends with its NUL; an empty file has no buffer at all.
            const char* text = task.data.size() ? reinterpret_cast<const char*>(task.data.data()) : "";
            const ScriptValue args[] = {ScriptValue::fromCStringView(text)};
            callJsMethodByIndex(task.callback, ResultType::Ignore, JsStringIndex::OnSuccess, 1, args);
        }
    } else {
        const ScriptValue args[] = {ScriptValue::fromCStringView("")};
        callJsMethodByIndex(task.callback, ResultType::Ignore, JsStringIndex::OnError, 1, args);
    }
}

} // namespace

std::string declaredCharset(const std::string& path)
{
    HttpResponseHeader record;
    if (!FileTool::isAbsolutePath(path) || !readHeaderRecord(path, record))
        return {};
    const std::string charset = charsetOfContentType(record.getValue("Content-Type"));
    return charsetEncoding(charset) ? charset : std::string();
}

void readResource(const std::string& path, NativeObject* callback, int64_t type, bool async)
{
    if (!callback)
        return;
    auto task = std::make_unique<ReadResourceTask>();
    ConfinedPath confined = confineScriptPath(path);
    task->path = std::move(confined.path);
    task->type = type;
    task->callback = callback;
    NativeObject::retain(callback);
    task->allowed = confined.allowed();
    if (confined.refused())
        runtimeLog(LogLevel::Warning, "readResource: %s is outside the game's folders", path.c_str());

    if (!async || !hasWorkerPool()) {
        readStep(*task);
        completeStep(*task);
        return;
    }
    // The completion owns the task and runs on the main thread. Should the pool stop first,
    // the task is dropped unanswered with its context; it is not freed from a worker.
    ReadResourceTask* pending = task.release();
    postWorkerTask([](void* data) {
        std::unique_ptr<ReadResourceTask> owned(static_cast<ReadResourceTask*>(data));
        completeStep(*owned);
    }, pending, [pending] { readStep(*pending); });
}

std::string resolveScriptUrl(const std::string& url)
{
    Network* network = scriptNetwork();
    ResolvedResource resolved;
    return network && network->resolver().resolve(url, &resolved) ? resolved.path : std::string();
}

bool requireScript(ScriptEngine& engine, const std::string& url, const std::string& fallbackCharset)
{
    const std::string path = engine.host().resolveScriptPath(url);
    return runScriptFile(engine, path.empty() ? url : path, url, fallbackCharset);
}

bool runScriptFile(ScriptEngine& engine, const std::string& path, const std::string& sourceUrl,
                   const std::string& fallbackCharset)
{
    const ConfinedPath file = confineScriptPath(path);
    if (file.refused() && !path.empty()) {
        runtimeLog(LogLevel::Error, "require: %s is outside the game's folders", path.c_str());
        return false;
    }
    if (!file.allowed() || !FileTool::isFileExist(file.path)) {
        runtimeLog(LogLevel::Error, "%s does not exist.", path.c_str());
        return false;
    }
    // The bytes as they are: a byte-order mark decides over the declared charset.
    const ByteBuffer bytes = FileTool::readFileData(file.path);
    if (bytes.empty() || !bytes.data()[0]) {
        runtimeLog(LogLevel::Error, "%s is empty.", path.c_str());
        return false;
    }
    // As for a browser's classic script, the response's charset wins over the page's.
    std::string charset = declaredCharset(path);
    if (charset.empty())
        charset = fallbackCharset;
    const DecodedText decoded = decodeText(bytes.data(), bytes.size(), charset);
    if (decoded.replaced)
        runtimeLog(LogLevel::Warning, "%s is not valid %s; its invalid bytes became U+FFFD", sourceUrl.c_str(), decoded.encoding);
    engine.evaluateReporting(decoded.utf8.c_str(), sourceUrl.c_str(), 0);
    return true;
}

} // namespace tolvan
