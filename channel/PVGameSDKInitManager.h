#pragma once
// Command 1001, the client's start-up handshake with the channel API.

#include "channel/PVGameSDKJsonManager.h"
#include "channel/TMRKDSDKInitResultData.h"

#include <functional>
#include <optional>
#include <string>

namespace tolvan {

class PVGameSDKInitManager : public PVGameSDKJsonManager {
public:
    using Completion = std::function<void(int result, const std::string& msg,
                                          const std::optional<TMRKDSDKInitResultData>& data)>;

    static PVGameSDKInitManager& defaultManager();

    // Sends the init command on the session queue. On the main thread, a successful reply
    // sets the session store's "paid" and "fdid"; then `completion` runs once.
    void asyncInit(Completion completion);

    // The reply rule of 1001 with its effects on the session store. Main thread.
    static void handleReply(const std::optional<PlistValue>& reply, const Completion& completion);
};

} // namespace tolvan
