#include "runtime/core/NativeAlertQueue.h"

#include "platform/AlertDialog.h"

#include <deque>
#include <memory>

namespace tolvan {
namespace {

struct AlertQueueState {
    std::deque<std::string> messages;
    std::unique_ptr<AlertDialog> onScreen;
};

AlertQueueState& alertQueue()
{
    static AlertQueueState state;
    return state;
}

} // namespace

void showAlert(const std::string& text)
{
    auto& queue = alertQueue();
    queue.messages.push_back(text);
    if (queue.messages.size() == 1)
        presentNextAlert();
}

void presentNextAlert()
{
    auto& queue = alertQueue();
    if (queue.messages.empty())
        return;
    queue.onScreen = AlertDialog::present("", queue.messages.front(), localizedCancelTitle("Cancel"), onAlertDismissed);
}

void onAlertDismissed()
{
    auto& queue = alertQueue();
    if (!queue.messages.empty())
        queue.messages.pop_front();
    queue.onScreen.reset();
    if (!queue.messages.empty())
        presentNextAlert();
}

void dismissAlerts()
{
    auto& queue = alertQueue();
    if (queue.onScreen) {
        queue.onScreen->dismiss();
        queue.onScreen.reset();
    }
    queue.messages.clear();
}

std::string localizedCancelTitle(const std::string& fallback) { return AlertDialog::localizedCancelTitle(fallback); }

size_t pendingAlertCount() { return alertQueue().messages.size(); }

void pressAlertButton()
{
    if (alertQueue().onScreen)
        alertQueue().onScreen->pressButton();
}

} // namespace tolvan
