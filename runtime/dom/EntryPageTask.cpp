#include "runtime/dom/EntryPageTask.h"

#include "base/ParsedUrl.h"
#include "runtime/io/ScriptFiles.h"
#include "base/RuntimeLog.h"
#include "runtime/dom/DocumentState.h"
#include "runtime/io/FileTool.h"

#include <rapidjson/document.h>

namespace tolvan {
namespace {

std::string stringMember(const rapidjson::Document& json, const char* name)
{
    if (!json.IsObject() || !json.HasMember(name) || !json[name].IsString())
        return {};
    return std::string(json[name].GetString(), json[name].GetStringLength());
}

} // namespace

void EntryPageTask::onSuccessPath(const std::string& text)
{
    auto document = document_.lock();
    if (!document || document->phase() != DocumentState::Phase::Idle)
        return;
    rapidjson::Document result;
    result.Parse(text.c_str(), text.size());
    const std::string url = stringMember(result, "url");
    const std::string path = stringMember(result, "path");

    if (locate_)
        locate_(url);
    // A missing or empty file is an empty page, which still loads.
    ByteBuffer page = path.empty() ? ByteBuffer() : FileTool::readFileData(path);
    std::string source(page.view());
    if (document->phase() == DocumentState::Phase::Idle)
        document->start(url, std::move(source), path.empty() ? std::string() : declaredCharset(path));
}

void EntryPageTask::onError(const std::string& errorJson)
{
    rapidjson::Document result;
    result.Parse(errorJson.c_str(), errorJson.size());
    const int code = result.IsObject() && result.HasMember("code") && result["code"].IsInt() ? result["code"].GetInt() : 0;
    runtimeLog(LogLevel::Error, "Downloading %s FAILED. errorCode: %d", urlForLog(stringMember(result, "url")).c_str(), code);
    if (fail_)
        fail_(errorJson);
}

void EntryPageTask::onTimeout(const std::string& errorJson)
{
    if (fail_)
        fail_(errorJson);
}

} // namespace tolvan
