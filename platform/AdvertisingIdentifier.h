#pragma once
// The advertising identifier. Linux has none, so this answers what iOS answers when the
// user limits ad tracking: the all-zero UUID, with tracking disabled.

#include <string>

namespace tolvan {

class AdvertisingIdentifier {
public:
    // Canonical upper-case UUID text.
    static std::string uuidString();
    static bool isTrackingEnabled();
};

} // namespace tolvan
