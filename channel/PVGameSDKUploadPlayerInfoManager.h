#pragma once
// Command 1005: the role the player uses, reported to the channel API.

#include "channel/GamePlayerInfo.h"
#include "channel/PVGameSDKJsonManager.h"

#include <functional>

namespace tolvan {

class PVGameSDKUploadPlayerInfoManager : public PVGameSDKJsonManager {
public:
    using Completion = std::function<void(int result)>;

    static PVGameSDKUploadPlayerInfoManager& defaultManager();

    // Sends on the background queue; `completion` runs once on the main thread.
    void asyncUpload(const GamePlayerInfo& info, Completion completion);

    // "submit_role_info_req": each non-empty value under its key.
    static PlistValue roleRequestBlock(const GamePlayerInfo& info);
    static int readResult(const std::optional<PlistValue>& reply);
};

} // namespace tolvan
