/*
 * Routes the orientation mask and status bar setting to one static instance, so a value set
 * through any object is read back through every other; the copies in other instances are never
 * read.
 */
#include "channel/PVGameSDKUISetting.h"

namespace tolvan {

PVGameSDKUISetting& PVGameSDKUISetting::sharePZGameSDKUISetting()
{
    static PVGameSDKUISetting setting;
    return setting;
}

int64_t PVGameSDKUISetting::supportedIOs() const { return sharePZGameSDKUISetting().supportedIOs_; }
void PVGameSDKUISetting::setSupportedIOs(int64_t mask) { sharePZGameSDKUISetting().supportedIOs_ = mask; }
bool PVGameSDKUISetting::statusBarHidden() const { return sharePZGameSDKUISetting().statusBarHidden_; }
void PVGameSDKUISetting::setStatusBarHidden(bool hidden) { sharePZGameSDKUISetting().statusBarHidden_ = hidden; }

} // namespace tolvan
