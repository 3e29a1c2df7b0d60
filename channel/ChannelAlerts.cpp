/*
 * Records each alert and, where there is a display, shows it as a dialog held in one process-wide
 * list. The list owns the dialogs: show adds one, its button handler takes it out again, and
 * dismissAll empties the list at once.
 */
#include "channel/ChannelAlerts.h"

#include "channel/ChannelLog.h"
#include "platform/AlertDialog.h"
#include "platform/DisplayInfo.h"

#include <memory>

namespace tolvan {
namespace {

struct State {
    std::vector<ChannelAlerts::Shown> history;
    std::vector<std::unique_ptr<AlertDialog>> open;
};

State& state()
{
    static State s;
    return s;
}

void release(const AlertDialog* dialog)
{
    std::erase_if(state().open, [dialog](const auto& open) { return open.get() == dialog; });
}

} // namespace

void ChannelAlerts::show(const std::string& title, const std::string& message, const std::string& button,
                         std::function<void()> onButton)
{
    state().history.push_back({title, message, button});
    if (!displayAvailable()) {
        // Headless runs have no screen to show it on; the line stands in for it.
        channelLog("alert: %s %s", title.c_str(), message.c_str());
        return;
    }
    // The button handler needs the dialog's address, which is known only once present has
    // returned, so both share this cell and it is filled in afterwards.
    auto self = std::make_shared<const AlertDialog*>(nullptr);
    auto dialog = AlertDialog::present(title, message, button, [self, onButton = std::move(onButton)] {
        if (onButton)
            onButton();
        // Comes last because it drops the list's ownership of the dialog whose button is being
        // handled.
        release(*self);
    });
    *self = dialog.get();
    state().open.push_back(std::move(dialog));
}

const std::vector<ChannelAlerts::Shown>& ChannelAlerts::history() { return state().history; }

void ChannelAlerts::clearHistory() { state().history.clear(); }

bool ChannelAlerts::pressNewest()
{
    auto& open = state().open;
    for (auto it = open.rbegin(); it != open.rend(); ++it) {
        if ((*it)->isShown()) {
            (*it)->pressButton();
            return true;
        }
    }
    return false;
}

void ChannelAlerts::dismissAll()
{
    // The list is moved out first, so the loop does not walk state().open while dialogs are
    // closing.
    auto open = std::move(state().open);
    state().open.clear();
    for (auto& dialog : open)
        dialog->dismiss();
}

} // namespace tolvan
