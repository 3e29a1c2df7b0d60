#include "platformsdk/ui/RequestHold.h"

namespace tolvan {

bool RequestHold::take()
{
    if (state_->held)
        return false;
    state_->held = true;
    ++state_->taken;
    return true;
}

bool RequestHold::isHeld() const
{
    return state_->held;
}

void RequestHold::release()
{
    state_->held = false;
}

} // namespace tolvan
