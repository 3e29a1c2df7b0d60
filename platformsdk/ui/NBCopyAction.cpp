/*
 * Copies at once, then sets two timers: one for the toast and a later one that gives the hold back
 * when the toast has faded. Both outlive this call, so they keep their own copies of what they
 * use.
 */
#include "platformsdk/ui/NBCopyAction.h"

#include "platform/Clipboard.h"
#include "platformsdk/ui/NBToast.h"

#include <glibmm/main.h>

namespace tolvan {

void NBCopyAction::copy(const std::string& text, const std::string& message, RequestHold hold,
                        std::function<bool()> wanted)
{
    if (!hold.take())
        return;
    Clipboard::setText(text);
    Glib::signal_timeout().connect_once(
        [message, wanted] {
            if (!wanted || wanted())
                NBToast::showMessage(message);
        },
        kToastDelayMs);
    Glib::signal_timeout().connect_once(hold.releasing([] {}),
                                        kToastDelayMs + NBToast::kFadeDelayMs + NBToast::kFadeMs);
}

} // namespace tolvan
