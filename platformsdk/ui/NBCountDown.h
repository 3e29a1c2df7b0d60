#pragma once
// The SMS-code button's count-down: the button is disabled while it counts, takes its title
// from a change callback each second (given the seconds left) and from a finish callback at
// the end, which enables it again. The seconds come from a clock that tests may replace.

#include <functional>
#include <memory>
#include <string>

namespace Gtk {
class Button;
} // namespace Gtk

namespace tolvan {

class NBCountDown {
public:
    // Calls `tick` once a second until it answers false.
    using Clock = std::function<void(std::function<bool()> tick)>;
    // The process's clock (a one-second main-loop timer unless replaced); null restores it.
    static void setClock(Clock clock);

    // Counts `seconds` on `button`; a count stops when the button goes.
    static void start(Gtk::Button& button, int seconds, std::function<std::string(int left)> change,
                      std::function<std::string()> finish);
};

} // namespace tolvan
