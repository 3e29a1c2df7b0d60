#pragma once
// A copy button's press: the text goes on the clipboard and, a tenth of a second later, a toast
// says so. The button's hold is kept while that toast stands: the text is on the clipboard, and
// a second press (the second click of a double click) would only say it again. Main thread only.

#include "platformsdk/ui/RequestHold.h"

#include <functional>
#include <string>

namespace tolvan {

class NBCopyAction {
public:
    static constexpr int kToastDelayMs = 100;

    // Nothing while `hold` (a copy of the button's) is held. `wanted`, when set, is asked
    // whether the toast is still to show when its time comes.
    static void copy(const std::string& text, const std::string& message, RequestHold hold,
                     std::function<bool()> wanted = nullptr);
};

} // namespace tolvan
