#pragma once
// Toasts: a short message in a dark box, centred and two thirds down the window, that fades
// out by itself. The text is always plain text, never markup: service messages go in as they
// are.

#include <string>

namespace tolvan {

class LayerHost;

class NBToast {
public:
    // Delay before the fade and its length.
    static constexpr int kFadeDelayMs = 300;
    static constexpr int kFadeMs = 2000;

    // On the given host; an empty text shows nothing.
    static void showMessage(const std::string& text, LayerHost& host);
    // On LayerHost::current(); nothing when no host is installed.
    static void showMessage(const std::string& text);
};

} // namespace tolvan
