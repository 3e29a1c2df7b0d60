#include "runtime/bootstrap/RuntimeObjectHost.h"

#include "base/RuntimeLog.h"
#include "runtime/bootstrap/Player.h"
#include "runtime/core/ExternalInterface.h"

#include <rapidjson/document.h>

#include <map>
#include <memory>

namespace tolvan {
namespace {

// The live objects' types by id, for the messages that name only the id.
using LiveObjects = std::map<int64_t, std::string>;

bool isHostOperation(const std::string& type) { return !type.empty() && type.back() == '@'; }

// "Login@" is the request of the function "login".
std::string operationName(const std::string& type)
{
    std::string name = type.substr(0, type.size() - 1);
    if (!name.empty() && name[0] >= 'A' && name[0] <= 'Z')
        name[0] = char(name[0] - 'A' + 'a');
    return name;
}

struct Message {
    bool valid = false;
    int64_t object = 0;
    std::string type;
    std::string cmd;
};

Message parse(const std::string& value)
{
    rapidjson::Document document;
    document.Parse(value.c_str(), value.size());
    Message message;
    if (!document.IsObject() || !document.HasMember("obj") || !document["obj"].IsInt64())
        return message;
    message.valid = true;
    message.object = document["obj"].GetInt64();
    if (document.HasMember("type") && document["type"].IsString())
        message.type = document["type"].GetString();
    if (document.HasMember("cmd") && document["cmd"].IsString())
        message.cmd = document["cmd"].GetString();
    return message;
}

void answerScripts(const std::string& answer)
{
    if (!answer.empty() && Player::hasInstance())
        Player::getInstance().callTolvanInterface("RTObjMsg", answer);
}

// A served type's handler hears the message; any other type gets the unsupported answer.
void route(const std::string& type, int64_t object, const std::string& cmd, const std::string& value)
{
    if (hasRuntimeInterface(type)) {
        callNativeInterface(type, value);
        return;
    }
    const std::string answer = RuntimeObjectHost::unsupportedAnswer(type, object, cmd);
    if (!answer.empty())
        runtimeLog(LogLevel::Warning, "runtime object %s: no host serves it", type.c_str());
    answerScripts(answer);
}

} // namespace

std::string RuntimeObjectHost::unsupportedAnswer(const std::string& type, int64_t object, const std::string& cmd)
{
    std::string reply;
    if (isHostOperation(type) && cmd.empty())
        reply = "\"cmd\":\"fail\",\"data\":{\"errMsg\":" + jsonQuote(operationName(type) + ":fail not supported") + "}";
    else if (!isHostOperation(type) && (cmd.empty() || cmd == "load" || cmd == "show"))
        reply = "\"cmd\":\"_error\",\"data\":{\"errMsg\":" + jsonQuote(type + ":fail not supported") + "}";
    if (reply.empty())
        return {};
    return "{\"obj\":" + std::to_string(object) + "," + reply + "}";
}

void RuntimeObjectHost::install()
{
    auto live = std::make_shared<LiveObjects>();
    const std::pair<const char*, ExternalInterfaceHandler> handlers[] = {
        {"RTObjCreate", [live](const std::string& value) {
             const Message message = parse(value);
             if (!message.valid || message.type.empty()) {
                 runtimeLog(LogLevel::Error, "RTObjCreate: not a runtime object");
                 return;
             }
             (*live)[message.object] = message.type;
             route(message.type, message.object, {}, value);
         }},
        {"RTObjMsg", [live](const std::string& value) {
             const Message message = parse(value);
             const auto found = message.valid ? live->find(message.object) : live->end();
             if (found != live->end())
                 route(found->second, message.object, message.cmd, value);
         }},
        {"RTObjDestroy", [live](const std::string& value) {
             const Message message = parse(value);
             const auto found = message.valid ? live->find(message.object) : live->end();
             if (found == live->end())
                 return;
             const std::string type = found->second;
             live->erase(found);
             if (hasRuntimeInterface(type))
                 callNativeInterface(type, value);
         }},
    };
    for (const auto& [name, handler] : handlers) {
        if (!hasRuntimeInterface(name))
            setRuntimeInterface(name, handler);
    }
}

} // namespace tolvan
