#pragma once
// The base of the channel API's request managers: the request envelope that every command
// carries, and one command as an enciphered HTTP POST whose reply comes back as JSON.
// A command's envelope is built on the main thread, where the session store lives; the
// blocking request then runs on a channel work queue and its reply returns to the main
// thread, so the window never waits for the network.

#include "platform/PlistValue.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tolvan {

class ChannelWorkQueue;

// One prepared command: everything the worker needs, nothing it has to read elsewhere.
struct ChannelRequest {
    std::string url;
    std::string json;
    float timeoutSeconds = 30;
    std::string key;
};

// What the reply rule makes of a reply: the result (-1 when no usable reply came) and the
// command's block when it is the right command.
struct ChannelReply {
    int result = -1;
    const PlistValue* block = nullptr;
    bool succeeded() const { return result == 0 && block; }
};

class PVGameSDKJsonManager {
public:
    using ReplyHandler = std::function<void(std::optional<PlistValue> reply)>;

    virtual ~PVGameSDKJsonManager() = default;

    // A new envelope: "device_info", "channel_info" and "game_info". Main thread.
    PlistValue baseReqDict() const;

    // The command's URL: "<base URL>/<path>/<app id>/".
    std::string requestUrl(std::string_view path) const;
    // The envelope with `function` added, ready to send. Main thread.
    ChannelRequest prepare(std::string_view path, PlistValue function, float timeoutSeconds) const;

    // Sends on the calling thread and waits: the reply's JSON value, or none.
    static std::optional<PlistValue> sendSynchronousObject(const ChannelRequest& request);
    // Sends on `lane` and hands the reply to `handler` on the main thread, in queue order.
    static void sendOnQueue(ChannelWorkQueue& lane, ChannelRequest request, ReplyHandler handler);

    static std::string jsonStringOfDictionary(const PlistValue& object);
    static std::optional<PlistValue> objectOfJsonStr(std::string_view text);

    // The reply rule: the block `blockKey` of a dictionary reply must echo `cmd`; its
    // "result" is then the result. A block without "result" counts as a failure.
    static ChannelReply readReply(const std::optional<PlistValue>& reply, std::string_view blockKey, int cmd);

    // The device-information provider of the original platform does not exist here:
    // these answer its fallbacks.
    static std::string getUQUUID();
    static std::string getAppleIDFA();
    static std::string getImei();
};

// A text member of a reply block: texts as they are, numbers as their decimal text.
std::string replyText(const PlistValue* block, std::string_view key);

} // namespace tolvan
