#pragma once
// Toasts: a short message in a dark box, centred and two thirds down the window, that fades
// out by itself. The text is always plain text, never markup: service messages go in as they
// are. The fade follows the clock, not a count of the timer's ticks: a game that draws frame
// after frame holds the ticks back, and a counted fade stood several times its length.

#include <cstdint>
#include <functional>
#include <string>

namespace tolvan {

class LayerHost;

class NBToast {
public:
    // Delay before the fade and its length.
    static constexpr int kFadeDelayMs = 300;
    static constexpr int kFadeMs = 2000;

    // Microseconds of a monotonic clock; tests may replace it (null restores
    // g_get_monotonic_time). Read when a toast shows and at each of its ticks.
    using Clock = std::function<int64_t()>;
    static void setClock(Clock clock);

    // On the given host; an empty text shows nothing.
    static void showMessage(const std::string& text, LayerHost& host);
    // On LayerHost::current(); nothing when no host is installed.
    static void showMessage(const std::string& text);
};

} // namespace tolvan
