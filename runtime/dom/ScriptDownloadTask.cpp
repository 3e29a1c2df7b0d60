#include "runtime/dom/ScriptDownloadTask.h"

#include "runtime/core/ExternalInterface.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace tolvan {
std::string ScriptDownloadTask::loadErrorEvent(const std::string& result)
{
    rapidjson::Document given;
    given.Parse(result.c_str(), result.size());
    rapidjson::Document event(rapidjson::kObjectType);
    auto& allocator = event.GetAllocator();
    rapidjson::Value url("", allocator);
    if (given.IsObject() && given.HasMember("url") && given["url"].IsString())
        url.CopyFrom(given["url"], allocator);
    long code = 0;
    if (given.IsObject() && given.HasMember("code") && given["code"].IsInt64())
        code = long(given["code"].GetInt64());
    const std::string codeText = std::to_string(code);
    event.AddMember("error", "load", allocator);
    event.AddMember("url", url, allocator);
    event.AddMember("code", rapidjson::Value(codeText.c_str(), rapidjson::SizeType(codeText.size()), allocator), allocator);
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    event.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

void ScriptDownloadTask::onSuccessPath(const std::string& text) { callback_->success(text); }

void ScriptDownloadTask::onError(const std::string& errorJson)
{
    // The page goes on without the script; the player's state stays as it is.
    callNativeInterface("@onError", loadErrorEvent(errorJson));
    callback_->error(errorJson);
}

void ScriptDownloadTask::onTimeout(const std::string& errorJson)
{
    callNativeInterface("@onError", loadErrorEvent(errorJson));
    callback_->timeout(errorJson);
}

} // namespace tolvan
