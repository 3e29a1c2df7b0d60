#include "tools/headless/HostScript.h"

#include "base/FileHelpers.h"
#include "runtime/bootstrap/RuntimeFacade.h"
#include "runtime/core/ExternalInterface.h"
#include "tools/headless/LogCapture.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace tolvan {
namespace {

std::string jsonText(const rapidjson::Value& value)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

} // namespace

bool HostScript::load(const std::string& path, std::string& error)
{
    const ByteBuffer file = readFileBytes(path);
    const std::string text(reinterpret_cast<const char*>(file.data()), file.size());
    if (!isRegularFile(path)) {
        error = "--host: cannot read " + path;
        return false;
    }
    rapidjson::Document document;
    document.Parse(text.c_str(), text.size());
    if (!document.IsObject()) {
        error = "--host: " + path + " is not a JSON object";
        return false;
    }
    if (document.HasMember("answers") && document["answers"].IsObject()) {
        for (const auto& member : document["answers"].GetObject()) {
            const rapidjson::Value& answer = member.value;
            if (!answer.IsObject() || !answer.HasMember("cmd") || !answer["cmd"].IsString()) {
                error = "--host: the answer for " + std::string(member.name.GetString()) + " has no \"cmd\"";
                return false;
            }
            answers_.push_back({member.name.GetString(), answer["cmd"].GetString(),
                                answer.HasMember("data") ? jsonText(answer["data"]) : "{}"});
        }
    }
    if (document.HasMember("send") && document["send"].IsArray()) {
        for (const auto& send : document["send"].GetArray()) {
            if (!send.IsObject() || !send.HasMember("name") || !send["name"].IsString() || !send.HasMember("value")) {
                error = "--host: a \"send\" entry needs \"name\" and \"value\"";
                return false;
            }
            const int frame = send.HasMember("frame") && send["frame"].IsInt() ? send["frame"].GetInt() : 1;
            sends_.push_back({frame, send["name"].GetString(), jsonText(send["value"])});
        }
    }
    return true;
}

void HostScript::registerHandlers(RuntimeFacade& facade, LogCapture& output) const
{
    for (const Answer& answer : answers_) {
        facade.setExternalInterface(answer.type, [&facade, &output, answer](const std::string& value) {
            output.printLine(answer.type + " " + value);
            rapidjson::Document message;
            message.Parse(value.c_str(), value.size());
            // A create names the type; messages and destroys of the object only its id.
            if (!message.IsObject() || !message.HasMember("type") || !message.HasMember("obj") || !message["obj"].IsInt64())
                return;
            facade.callExternalInterface("RTObjMsg", "{\"obj\":" + std::to_string(message["obj"].GetInt64())
                                                         + ",\"cmd\":" + jsonQuote(answer.cmd) + ",\"data\":" + answer.dataJson + "}");
        });
    }
}

void HostScript::frame(RuntimeFacade& facade, int counted) const
{
    for (const Send& send : sends_) {
        if (send.frame == counted)
            facade.callExternalInterface(send.name, send.valueJson);
    }
}

} // namespace tolvan
