#pragma once
// The channel client's settings for the orientations and status bar of its screens.

#include <cstdint>

namespace tolvan {

class PVGameSDKUISetting {
public:
    static PVGameSDKUISetting& sharePZGameSDKUISetting();

    // Shared by every instance: whichever instance is asked answers the shared value.
    int64_t supportedIOs() const;
    void setSupportedIOs(int64_t mask);
    bool statusBarHidden() const;
    void setStatusBarHidden(bool hidden);

    // Plain flags of this instance.
    bool hasSetSupportedIOs() const { return hasSetSupportedIOs_; }
    void setHasSetSupportedIOs(bool value) { hasSetSupportedIOs_ = value; }
    bool hasSetStatusBar() const { return hasSetStatusBar_; }
    void setHasSetStatusBar(bool value) { hasSetStatusBar_ = value; }

private:
    int64_t supportedIOs_ = -1;
    bool statusBarHidden_ = false;
    bool hasSetSupportedIOs_ = false;
    bool hasSetStatusBar_ = false;
};

} // namespace tolvan
