// Without a display there is no clipboard: nothing is copied and nothing is read.
#include "platform/Clipboard.h"

namespace tolvan {

bool Clipboard::startWatching() { return false; }
bool Clipboard::setText(const std::string&) { return false; }
std::string Clipboard::text() { return {}; }

} // namespace tolvan
