// Without a display no alert is ever shown: callers ask displayAvailable() first, and an
// alert made anyway stays hidden and never runs its button's handler.
#include "platform/AlertDialog.h"

namespace tolvan {

struct AlertDialog::Impl {};

void AlertDialog::setParentWindow(void*) {}

std::unique_ptr<AlertDialog> AlertDialog::present(const std::string&, const std::string& message, const std::string&,
                                                  std::function<void()>)
{
    std::unique_ptr<AlertDialog> alert(new AlertDialog);
    alert->message_ = message;
    return alert;
}

AlertDialog::~AlertDialog() = default;
bool AlertDialog::isShown() const { return false; }
void AlertDialog::dismiss() {}
void AlertDialog::pressButton() {}
std::string AlertDialog::localizedCancelTitle(const std::string& fallback) { return fallback; }

} // namespace tolvan
