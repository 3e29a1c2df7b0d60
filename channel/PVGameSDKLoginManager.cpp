/*
 * Logs a user in to the channel API with command 1002 and hands the account it returns to a
 * callback. asyncLogin wraps loginRequestBlock's dictionary in the command and sends it on the
 * session queue; the reply goes to handleReply, which calls the completion once whichever way it
 * goes.
 */
#include "channel/PVGameSDKLoginManager.h"

#include "channel/ChannelLog.h"
#include "channel/ChannelWorkQueue.h"

namespace tolvan {

PVGameSDKLoginManager& PVGameSDKLoginManager::defaultManager()
{
    static PVGameSDKLoginManager manager;
    return manager;
}

PlistValue PVGameSDKLoginManager::loginRequestBlock(const std::string& sdkUin, const std::string& loginKey,
                                                    const std::string& userName)
{
    PlistValue::Dict block;
    // An empty value leaves its key out of the request instead of sending an empty string.
    if (!sdkUin.empty())
        block["uid"] = sdkUin;
    if (!userName.empty())
        block["username"] = userName;
    if (!loginKey.empty())
        block["access_token"] = loginKey;
    return block;
}

void PVGameSDKLoginManager::asyncLogin(const std::string& sdkUin, const std::string& loginKey,
                                       const std::string& userName, Completion completion)
{
    PlistValue::Dict function {{"cmd", 1002}, {"login_req", loginRequestBlock(sdkUin, loginKey, userName)}};
    sendOnQueue(ChannelWorkQueue::session(), prepare("api/user_login", function, 30),
                [completion = std::move(completion)](std::optional<PlistValue> reply) { handleReply(reply, completion); });
}

void PVGameSDKLoginManager::handleReply(const std::optional<PlistValue>& reply, const Completion& completion)
{
    ChannelReply read = readReply(reply, "function_res", 1002);
    if (read.result != 0) {
        // With no block there may be no reply to dereference, so only the code is passed on.
        if (read.block)
            channelLog("***** kd login fail **** resDict %s", redactSecrets(*reply).c_str());
        completion(read.result, {}, {}, {}, 0);
        return;
    }
    // Reading the block unchecked relies on readReply giving a non-zero result whenever it has
    // none.
    const PlistValue* login = read.block->find("login_res");
    if (login && !login->isDict())
        login = nullptr;
    const PlistValue* fuid = login ? login->find("fuid") : nullptr;
    completion(0, replyText(login, "uid"), replyText(login, "access_token"), replyText(login, "username"),
               fuid ? fuid->toInteger(0) : 0);
}

} // namespace tolvan
