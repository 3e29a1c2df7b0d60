#pragma once
// Drives the frames: one tick per display refresh while the application is active. The
// ticks come from a display link, paced by the game view's frame clock when one is set, else
// by a timer; headless runs may step `doCaller` themselves. Main thread only.

#include "platform/NotificationCenter.h"

#include <cstdint>
#include <memory>

namespace tolvan {

class DisplayLink;
class GLPresenterView;

class DirectorCaller {
public:
    static DirectorCaller& sharedDirectorCaller();
    // Stops the loop and drops the shared instance.
    static void destroy();

    void startMainLoop();
    void stopMainLoop();
    void setAnimationInterval(double seconds);
    // One display-link tick: reload when asked, else one frame; nothing while inactive.
    void doCaller();

    int32_t interval() const { return interval_; }
    void setInterval(int32_t interval);
    bool isAppActive() const { return isAppActive_; }
    bool isRunning() const { return displayLink_ != nullptr; }
    void appDidBecomeActive() { isAppActive_ = true; }
    void appDidBecomeInactive() { isAppActive_ = false; }

    // Headless runs step the frames themselves: the loop then starts no source of its own.
    void setManualStepping(bool manual) { manualStepping_ = manual; }

    // The view whose frame clock paces the frames (the game view's), or null.
    void setFrameClockView(GLPresenterView* view);

    ~DirectorCaller();

private:
    DirectorCaller();

    int32_t interval_ = 1;
    bool isAppActive_ = true;
    std::unique_ptr<DisplayLink> displayLink_;
    GLPresenterView* view_ = nullptr;
    bool manualStepping_ = false;
    NotificationCenter::Observer activeObserver_;
    NotificationCenter::Observer inactiveObserver_;
};

} // namespace tolvan
