#pragma once
// The queue of native alerts through which scripts show simple messages. One alert is on
// screen at a time; the next appears when the current one's button is pressed. Main thread.

#include <string>

namespace tolvan {

void showAlert(const std::string& text);
void presentNextAlert();
void onAlertDismissed();
// Closes the alert on screen and drops the waiting ones (the runtime's stop).
void dismissAlerts();
// The "Cancel" button title in the user's language, or `fallback`.
std::string localizedCancelTitle(const std::string& fallback);

// For tests: the number of messages waiting (the one on screen included), and a press on
// the button of the alert on screen.
size_t pendingAlertCount();
void pressAlertButton();

} // namespace tolvan
