#pragma once
// The data of a successful init reply (command 1001).

#include "platform/PlistValue.h"

#include <optional>
#include <string>

namespace tolvan {

struct TMRKDSDKInitResultData {
    std::optional<std::string> fdid;
    std::optional<PlistValue> paid;
    // The reply's "channel_params" text parsed as JSON; none when it is empty or not JSON.
    std::optional<PlistValue> channelParams;
};

} // namespace tolvan
