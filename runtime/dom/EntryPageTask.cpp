/*
 * Receives the outcome of the page download and either starts the document with the page's text or
 * reports the failure. The document is held weakly, so a page that arrives after it is gone is
 * dropped.
 */
#include "runtime/dom/EntryPageTask.h"

#include "base/ParsedUrl.h"
#include "base/RuntimeLog.h"
#include "runtime/dom/DocumentState.h"
#include "runtime/io/FileTool.h"
#include "runtime/io/ScriptFiles.h"

namespace tolvan {

void EntryPageTask::onFinish(const HttpResult& result)
{
    switch (result.outcome) {
    case HttpResult::Succeeded:
        pageArrived(result);
        break;
    case HttpResult::Failed:
        runtimeLog(LogLevel::Error, "Downloading %s FAILED. errorCode: %d", urlForLog(result.url).c_str(), int(result.status));
        if (fail_)
            fail_(result);
        break;
    case HttpResult::TimedOut:
        if (fail_)
            fail_(result);
        break;
    // An aborted download is no load error: fail_ is not called and the document stays as it is.
    case HttpResult::Aborted:
        break;
    }
}

void EntryPageTask::pageArrived(const HttpResult& result)
{
    auto document = document_.lock();
    if (!document || document->phase() != DocumentState::Phase::Idle)
        return;
    // This call can run script that changes the document's phase, which is why the phase is tested
    // again before the start.
    if (locate_)
        locate_(result.url);
    // A missing or empty file is an empty page, which still loads.
    const std::string& path = result.path;
    ByteBuffer page = path.empty() ? ByteBuffer() : FileTool::readFileData(path);
    std::string source(page.view());
    if (document->phase() == DocumentState::Phase::Idle)
        document->start(result.url, std::move(source), path.empty() ? std::string() : declaredCharset(path));
}

} // namespace tolvan
