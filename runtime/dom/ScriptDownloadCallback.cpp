/*
 * Forwards a download's outcome to its document under the stored wait number, or does nothing once
 * that document is gone.
 */
#include "runtime/dom/ScriptDownloadCallback.h"

#include "runtime/dom/DocumentState.h"

namespace tolvan {

void ScriptDownloadCallback::success(const std::string& url)
{
    if (auto document = document_.lock())
        document->scriptDownloaded(wait_, url);
}

void ScriptDownloadCallback::failure()
{
    if (auto document = document_.lock())
        document->scriptSkipped(wait_);
}

} // namespace tolvan
