/*
 * Reports the player's role to the channel API with command 1005 and passes back only the result
 * code. asyncUpload sends the block from roleRequestBlock on the background queue, and readResult
 * reduces the reply to a number.
 */
#include "channel/PVGameSDKUploadPlayerInfoManager.h"

#include "channel/ChannelWorkQueue.h"

namespace tolvan {

PVGameSDKUploadPlayerInfoManager& PVGameSDKUploadPlayerInfoManager::defaultManager()
{
    static PVGameSDKUploadPlayerInfoManager manager;
    return manager;
}

PlistValue PVGameSDKUploadPlayerInfoManager::roleRequestBlock(const GamePlayerInfo& info)
{
    PlistValue::Dict block;
    // Unset and empty values are treated alike: the key is left out, so an empty info gives an
    // empty block.
    auto put = [&](const char* key, const std::optional<std::string>& value) {
        if (value && !value->empty())
            block[key] = *value;
    };
    put("info_type", info.type);
    put("role_id", info.playerID);
    put("role_name", info.playerNickName);
    put("server_name", info.severName);
    put("server_id", info.severID);
    put("role_level", info.gameLevel);
    put("role_gender", info.gender);
    put("role_vip", info.vipLevel);
    put("role_balance", info.balance);
    put("role_fightvalue", info.fightvalue);
    put("role_profession", info.profession);
    put("role_partyname", info.partyname);
    put("role_oldname", info.oldname);
    return block;
}

void PVGameSDKUploadPlayerInfoManager::asyncUpload(const GamePlayerInfo& info, Completion completion)
{
    PlistValue::Dict function {{"cmd", 1005}, {"submit_role_info_req", roleRequestBlock(info)}};
    sendOnQueue(ChannelWorkQueue::background(), prepare("api/pz_game_report", function, 30),
                [completion = std::move(completion)](std::optional<PlistValue> reply) {
                    // Callers may pass an empty completion; calling an empty std::function would
                    // throw.
                    if (completion)
                        completion(readResult(reply));
                });
}

int PVGameSDKUploadPlayerInfoManager::readResult(const std::optional<PlistValue>& reply)
{
    // This command's answer is looked up under its own key, not the "function_res" the other
    // commands use.
    return readReply(reply, "submit_role_info_res", 1005).result;
}

} // namespace tolvan
