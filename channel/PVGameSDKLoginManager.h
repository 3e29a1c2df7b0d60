#pragma once
// Command 1002: exchanges the channel aggregator's user for the channel API's own user.

#include "channel/PVGameSDKJsonManager.h"

#include <cstdint>
#include <functional>
#include <string>

namespace tolvan {

class PVGameSDKLoginManager : public PVGameSDKJsonManager {
public:
    // The four values are empty unless the result is 0.
    using Completion = std::function<void(int result, const std::string& uid, const std::string& accessToken,
                                          const std::string& userName, int64_t fuid)>;

    static PVGameSDKLoginManager& defaultManager();

    // Sends on the session queue; `completion` runs once on the main thread.
    void asyncLogin(const std::string& sdkUin, const std::string& loginKey, const std::string& userName,
                    Completion completion);

    static PlistValue loginRequestBlock(const std::string& sdkUin, const std::string& loginKey,
                                        const std::string& userName);
    static void handleReply(const std::optional<PlistValue>& reply, const Completion& completion);
};

} // namespace tolvan
