/*
 * Performs the start-up handshake: it sends command 1001 on the session queue and turns the reply
 * into stored session values and a result object for the caller. The "fdid" and "paid" it stores
 * go back to the server in later request envelopes.
 */
#include "channel/PVGameSDKInitManager.h"

#include "channel/ChannelLog.h"
#include "channel/ChannelWorkQueue.h"
#include "channel/PVConfigureManager.h"

namespace tolvan {

PVGameSDKInitManager& PVGameSDKInitManager::defaultManager()
{
    static PVGameSDKInitManager manager;
    return manager;
}

void PVGameSDKInitManager::asyncInit(Completion completion)
{
    PlistValue::Dict function {{"cmd", 1001}};
    // The request is prepared here, on the caller's thread, and only the finished request goes to
    // the queue. It may take 15 seconds.
    sendOnQueue(ChannelWorkQueue::session(), prepare("api/user_init", function, 15),
                [completion = std::move(completion)](std::optional<PlistValue> reply) { handleReply(reply, completion); });
}

void PVGameSDKInitManager::handleReply(const std::optional<PlistValue>& reply, const Completion& completion)
{
    ChannelReply read = readReply(reply, "function_res", 1001);
    std::string msg = replyText(read.block, "msg");
    std::optional<TMRKDSDKInitResultData> data;
    // A block exists only if there was a reply, so dereferencing the reply is valid here. Secrets
    // are masked before it is logged.
    if (read.block && read.result != 0)
        channelLog("******** syncInitCompletion  fail **** resDict %s", redactSecrets(*reply).c_str());
    if (read.block && read.result == 0) {
        auto& store = PVConfigureManager::defaultManager();
        const PlistValue* init = read.block->find("init_res");
        if (init && !init->isDict())
            init = nullptr;
        const PlistValue* fdid = init ? init->find("fdid") : nullptr;
        const PlistValue* paid = init ? init->find("paid") : nullptr;
        // A successful reply without these entries clears the old values instead of keeping them.
        store.setFdid(fdid ? std::optional(replyText(init, "fdid")) : std::nullopt);
        store.setPaid(paid && !paid->isNull() ? std::optional(*paid) : std::nullopt);
        if (init) {
            data.emplace();
            data->fdid = store.fdid();
            data->paid = store.paid();
            // The parameters may come as JSON text or as a dictionary; both end up as the same
            // kind of value.
            if (const PlistValue* params = init->find("channel_params")) {
                if (params->isString() && !params->string()->empty())
                    data->channelParams = objectOfJsonStr(*params->string());
                else if (params->isDict())
                    data->channelParams = *params;
            }
        }
    }
    // Called last, so the completion finds the store already updated. Without a usable reply it
    // gets -1, an empty message and no data.
    completion(read.result, msg, data);
}

} // namespace tolvan
