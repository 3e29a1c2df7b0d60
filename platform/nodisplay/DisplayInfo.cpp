// The headless runner's display: none.
#include "platform/DisplayInfo.h"

namespace tolvan {

DisplaySize mainDisplayInfo() { return {}; }
bool displayAvailable() { return false; }

} // namespace tolvan
