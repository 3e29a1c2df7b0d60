/*
 * Builds the channel API's requests, sends them and judges the replies. prepare copies session
 * state into a self-contained request on the main thread; sendOnQueue runs the blocking POST on a
 * work queue and posts the parsed reply back. Managers then pass that reply to readReply, which
 * accepts only a block answering their own command.
 */
#include "channel/PVGameSDKJsonManager.h"

#include "channel/BundleInfo.h"
#include "channel/ChannelLog.h"
#include "channel/ChannelWorkQueue.h"
#include "channel/JsonText.h"
#include "channel/PVConfigureManager.h"
#include "channel/PayloadCipher.h"
#include "platform/BuildSettings.h"
#include "platform/HttpClient.h"
#include "platform/MainThread.h"

#include <glib.h>

#include <cmath>

namespace tolvan {

// A missing block, a missing key and a value that is neither text nor number all give an empty
// string.
std::string replyText(const PlistValue* block, std::string_view key)
{
    const PlistValue* value = block ? block->find(key) : nullptr;
    if (!value)
        return {};
    if (value->isString())
        return *value->string();
    if (value->type() == PlistValue::Type::Integer)
        return std::to_string(value->toInteger());
    if (value->type() == PlistValue::Type::Real) {
        double real = value->toReal();
        // Whole reals lose their fraction: 12.0 gives "12", while 1.5 keeps its JSON form. The
        // bound stays below 2^53, about 9.007e15, up to which a double holds each integer exactly,
        // and it keeps the cast in range.
        if (std::isfinite(real) && real == std::floor(real) && std::fabs(real) < 9e15)
            return std::to_string(int64_t(real));
        return toJson(*value);
    }
    return {};
}

std::string PVGameSDKJsonManager::getUQUUID() { return {}; }
std::string PVGameSDKJsonManager::getAppleIDFA() { return {}; }
std::string PVGameSDKJsonManager::getImei() { return "iOS-" + getUQUUID(); }

// Reads the session store at the moment of the call, so an envelope shows the login, role and
// payment state of that moment and is not updated afterwards.
PlistValue PVGameSDKJsonManager::baseReqDict() const
{
    const auto& store = PVConfigureManager::defaultManager();

    PlistValue::Dict device;
    device["os"] = "ios";
    device["idfa"] = getAppleIDFA();
    device["imei"] = getImei();
    device["fdid"] = store.fdid().value_or("");
    device["sys_version"] = "";
    device["sys_platform"] = 2;
    // Without the device-information provider the model is not known.
    device["brand"] = "Unknown";
    device["model"] = "";
    device["runtime_platform"] = 2;
    device["product_id"] = 171;

    PlistValue::Dict channel;
    // The pid is sent only when it is at least 1; for 0 or an unreadable value the key is left out
    // altogether.
    if (auto pid = BundleInfo::value("QRBSDK_PV_Pid"); pid && pid->toInteger(0) >= 1)
        channel["pid"] = pid->toInteger(0);
    if (std::string ext = BundleInfo::text("QRBSDK_PV_Ext"); !ext.empty())
        channel["ext"] = ext;
    // Returned just as the init reply delivered it, whatever its type; before that reply the key
    // is absent.
    if (store.paid())
        channel["paid"] = *store.paid();

    PlistValue::Dict game;
    game["appid"] = store.appID();
    std::string version = BundleInfo::text("CFBundleShortVersionString");
    // The build number stands in when the bundle has no short version.
    if (version.empty())
        version = BundleInfo::text("CFBundleVersion");
    game["version"] = version;
    game["uid"] = store.loginUin().value_or("");
    game["access_token"] = store.loginToken().value_or("");
    if (store.playerDict()) {
        // The server id comes from the last role report, so the key is absent until a role has
        // been reported.
        if (auto it = store.playerDict()->find("server_id"); it != store.playerDict()->end())
            game["server_id"] = it->second;
    }
    game["fuid"] = store.fuid();

    PlistValue::Dict envelope;
    envelope["device_info"] = std::move(device);
    envelope["channel_info"] = std::move(channel);
    envelope["game_info"] = std::move(game);
    return envelope;
}

// For the path "api/user_init" and app id 42, the base URL is followed by "/api/user_init/42/".
std::string PVGameSDKJsonManager::requestUrl(std::string_view path) const
{
    // The base URL ends in "/" and is used as stored: the server sees two slashes.
    return BuildSettings::get("ChannelApiBaseUrl") + "/" + std::string(path) + "/"
        + PVConfigureManager::defaultManager().appID() + "/";
}

ChannelRequest PVGameSDKJsonManager::prepare(std::string_view path, PlistValue function, float timeoutSeconds) const
{
    PlistValue object = baseReqDict();
    object["function"] = std::move(function);
    // The key travels with the request, because the reply is decoded with the same key that
    // encoded the body.
    return {requestUrl(path), jsonStringOfDictionary(object), timeoutSeconds, payloadKey(0)};
}

// Blocks until the reply or the timeout, so it belongs on a worker thread. A transport failure, an
// empty or invalid text and unparsable JSON all give no value.
std::optional<PlistValue> PVGameSDKJsonManager::sendSynchronousObject(const ChannelRequest& request)
{
    HttpRequest http;
    http.method = "POST";
    http.url = request.url;
    http.body = encodeRequestBody(request.json, request.key);
    // Seconds become whole milliseconds: 15 gives 15000.
    http.timeout = std::chrono::milliseconds(int64_t(request.timeoutSeconds * 1000));
    // The envelope carries the login token and the body is enciphered under a key that
    // ships with the app.
    http.requireHttps = true;
    HttpResponse response = HttpClient::sendBlocking(http);
    if (response.transportFailed()) {
        channelLog("channel API request failed: %s", response.error.c_str());
        return std::nullopt;
    }
    // The status is not looked at: the body decides.
    std::string text = decodeReplyBody(response.body, request.key);
    // The text ends at its first NUL: servers whose length word counts a terminator send one.
    if (size_t end = text.find('\0'); end != std::string::npos)
        text.resize(end);
    // Text that is not valid UTF-8 reads as no text.
    if (text.empty() || !g_utf8_validate(text.data(), gssize(text.size()), nullptr)) {
        channelLog("********* response jsonStr length is 0");
        return std::nullopt;
    }
    return objectOfJsonStr(text);
}

void PVGameSDKJsonManager::sendOnQueue(ChannelWorkQueue& lane, ChannelRequest request, ReplyHandler handler)
{
    // The request is moved into the job, so the worker does not touch the session store.
    lane.async([request = std::move(request), handler = std::move(handler)]() mutable {
        auto reply = sendSynchronousObject(request);
        // The handler runs on the main thread even when there is no reply, so its caller always
        // gets an answer.
        MainThread::post([reply = std::move(reply), handler = std::move(handler)]() mutable { handler(std::move(reply)); });
    });
}

std::string PVGameSDKJsonManager::jsonStringOfDictionary(const PlistValue& object) { return toJson(object); }

std::optional<PlistValue> PVGameSDKJsonManager::objectOfJsonStr(std::string_view text) { return parseJson(text); }

// Any mismatch returns the default: result -1 and no block. The returned block points into the
// reply, so the reply must outlive it.
ChannelReply PVGameSDKJsonManager::readReply(const std::optional<PlistValue>& reply, std::string_view blockKey, int cmd)
{
    ChannelReply read;
    if (!reply || !reply->isDict())
        return read;
    const PlistValue* block = reply->find(blockKey);
    if (!block || !block->isDict())
        return read;
    const PlistValue* echoed = block->find("cmd");
    // The echoed number ties the block to its command; a missing or unreadable one reads as 0 and
    // does not match.
    if (!echoed || echoed->toInteger(0) != cmd)
        return read;
    const PlistValue* result = block->find("result");
    if (!result || !(result->isNumber() || result->isString()))
        return read; // no "result" is no success
    int64_t code = result->toInteger(-1);
    // Codes beyond 32 bits become -1 instead of being cut down: 4294967296 would otherwise shrink
    // to 0 and pass for success.
    read.result = code < INT32_MIN || code > INT32_MAX ? -1 : int(code);
    // The block is set for failure codes too, so callers can still read its "msg".
    read.block = block;
    return read;
}

} // namespace tolvan
