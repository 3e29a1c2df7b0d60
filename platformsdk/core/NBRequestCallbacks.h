#pragma once
// The failure callbacks of the SDK's request helpers. Messages and codes are passed on as
// the service sent them (text or number, null when missing) or as the helpers' fixed texts.

#include "platform/PlistValue.h"

#include <functional>

namespace tolvan {

using NBMessageFailure = std::function<void(const PlistValue& message)>;
using NBMessageCodeFailure = std::function<void(const PlistValue& message, const PlistValue& code)>;

} // namespace tolvan
