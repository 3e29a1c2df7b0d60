#include "platform/ApplicationState.h"

#include "platform/NotificationCenter.h"

namespace tolvan {

const char* const kApplicationDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
const char* const kApplicationWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
const char* const kApplicationDidEnterBackgroundNotification = "UIApplicationDidEnterBackgroundNotification";
const char* const kApplicationWillEnterForegroundNotification = "UIApplicationWillEnterForegroundNotification";
const char* const kApplicationDidReceiveMemoryWarningNotification = "UIApplicationDidReceiveMemoryWarningNotification";

namespace {

ApplicationState::State current = ApplicationState::Active;

} // namespace

ApplicationState::State ApplicationState::state() { return current; }

void ApplicationState::setState(State state)
{
    if (state == current)
        return;
    NotificationCenter& center = NotificationCenter::defaultCenter();
    const State previous = current;
    current = state;
    if (previous == Active)
        center.post(kApplicationWillResignActiveNotification);
    if (state == Background)
        center.post(kApplicationDidEnterBackgroundNotification);
    if (previous == Background)
        center.post(kApplicationWillEnterForegroundNotification);
    if (state == Active)
        center.post(kApplicationDidBecomeActiveNotification);
}

} // namespace tolvan
