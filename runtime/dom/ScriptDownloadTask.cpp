/*
 * Translates the result of a finished request into one call on the document's callback, or none
 * when the request was aborted. A failure is reported to the native handler first, and only then
 * is the page told to go on.
 */
#include "runtime/dom/ScriptDownloadTask.h"

#include "runtime/core/ExternalInterface.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace tolvan {

std::string ScriptDownloadTask::loadErrorEvent(const HttpResult& result)
{
    // The status is written as a JSON string, so 404 becomes "code":"404".
    const std::string code = std::to_string(result.status);
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("error");
    writer.String("load");
    writer.Key("url");
    writer.String(result.url.c_str(), rapidjson::SizeType(result.url.size()));
    writer.Key("code");
    writer.String(code.c_str(), rapidjson::SizeType(code.size()));
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

void ScriptDownloadTask::onFinish(const HttpResult& result)
{
    switch (result.outcome) {
    case HttpResult::Succeeded:
        callback_->success(result.url);
        break;
    case HttpResult::Failed:
    case HttpResult::TimedOut:
        // The page goes on without the script; the player's state stays as it is.
        callNativeInterface("@onError", loadErrorEvent(result));
        callback_->failure();
        break;
    // An aborted download neither raises an error event nor resumes the page.
    case HttpResult::Aborted:
        break;
    }
}

} // namespace tolvan
