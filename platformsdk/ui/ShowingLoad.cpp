#include "platformsdk/ui/ShowingLoad.h"

namespace tolvan {

bool ShowingLoad::shown()
{
    hidden_ = false;
    framesGone_ = 0;
    if (!showing_) {
        showing_ = true;
        asked_ = false;
    }
    if (asked_ || out_) {
        asked_ = true;
        return false;
    }
    asked_ = true;
    out_ = true;
    return true;
}

void ShowingLoad::hidden()
{
    hidden_ = true;
    framesGone_ = 0;
}

void ShowingLoad::frameDrawn()
{
    if (!wantsFrames()) {
        return;
    }
    if (++framesGone_ >= kFramesGone) {
        showing_ = false;
    }
}

void ShowingLoad::answered()
{
    out_ = false;
}

} // namespace tolvan
