#pragma once
// Drives the frames: one tick per display refresh while the application is active. The
// ticks come from the game view's frame clock when one is set, else from a GLib timeout;
// headless runs may step `doCaller` themselves. Main thread only.

#include "platform/NotificationCenter.h"

#include <cstdint>

typedef struct _GtkWidget GtkWidget;

namespace tolvan {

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
    void setInterval(int32_t interval) { interval_ = interval; }
    bool isAppActive() const { return isAppActive_; }
    bool isRunning() const { return timeoutSource_ != 0 || tickCallback_ != 0; }
    void appDidBecomeActive() { isAppActive_ = true; }
    void appDidBecomeInactive() { isAppActive_ = false; }

    // Headless runs step the frames themselves: the loop then starts no source of its own.
    void setManualStepping(bool manual) { manualStepping_ = manual; }

    // The widget whose frame clock paces the frames (the game view), or null.
    void setFrameClockWidget(GtkWidget* widget);

    ~DirectorCaller();

private:
    DirectorCaller();

    int32_t interval_ = 1;
    bool isAppActive_ = true;
    unsigned timeoutSource_ = 0;
    unsigned tickCallback_ = 0;
    int64_t lastFrameTime_ = 0;
    GtkWidget* widget_ = nullptr;
    bool manualStepping_ = false;
    NotificationCenter::Observer activeObserver_;
    NotificationCenter::Observer inactiveObserver_;
};

} // namespace tolvan
