#include "platform/AdvertisingIdentifier.h"

namespace tolvan {

std::string AdvertisingIdentifier::uuidString() { return "00000000-0000-0000-0000-000000000000"; }

bool AdvertisingIdentifier::isTrackingEnabled() { return false; }

} // namespace tolvan
