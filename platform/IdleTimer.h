#pragma once
// The system's idle timer (screen blanking and the screen saver). Disabling it asks the
// desktop to keep the screen on while the app's window is shown; without a GTK application
// (headless runs) only the setting is kept. Main thread only.

namespace tolvan {

class IdleTimer {
public:
    static void setDisabled(bool disabled);
    static bool disabled();
};

} // namespace tolvan
