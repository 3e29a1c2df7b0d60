// Without a desktop session to ask, only the setting is kept.
#include "platform/IdleTimer.h"

namespace tolvan {
namespace {
bool idleTimerDisabled = false;
}

void IdleTimer::setDisabled(bool disabled) { idleTimerDisabled = disabled; }
bool IdleTimer::disabled() { return idleTimerDisabled; }

} // namespace tolvan
