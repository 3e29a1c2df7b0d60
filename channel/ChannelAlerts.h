#pragma once
// The channel client's modal alerts: one button, shown over the app's window, kept alive
// until their button is pressed. Main thread only.

#include <functional>
#include <string>
#include <vector>

namespace tolvan {

class ChannelAlerts {
public:
    struct Shown {
        std::string title;
        std::string message;
        std::string button;
    };

    static void show(const std::string& title, const std::string& message, const std::string& button,
                     std::function<void()> onButton = {});

    // What was shown since the last clearHistory, oldest first (tests, diagnostics).
    static const std::vector<Shown>& history();
    static void clearHistory();
    // Presses the button of the newest alert still on screen; false when none is.
    static bool pressNewest();
    // Closes every alert still on screen without running its handler.
    static void dismissAll();
};

} // namespace tolvan
