#pragma once
// The application's life-cycle state as UIKit would report it, kept by the app shell from
// the window's state: active while the window is shown and not iconified, background while
// it is iconified or hidden. Changes post the life-cycle notifications on the default
// notification centre. Headless runs stay active. Main thread only.

namespace tolvan {

extern const char* const kApplicationDidBecomeActiveNotification;
extern const char* const kApplicationWillResignActiveNotification;
extern const char* const kApplicationDidEnterBackgroundNotification;
extern const char* const kApplicationWillEnterForegroundNotification;
extern const char* const kApplicationDidReceiveMemoryWarningNotification;

class ApplicationState {
public:
    enum State { Active, Inactive, Background };

    static State state();
    // Posts the notifications of the transition, in UIKit's order.
    static void setState(State state);
};

} // namespace tolvan
