#pragma once
// The machine's battery as the system's power daemon (UPower, on the system D-Bus) reports
// it: its charge level in percent and whether it is charging. Machines without a battery,
// without the daemon or without a system bus have none. Each read asks the daemon anew,
// without starting it, and waits at most half a second. Any thread.

#include <optional>

namespace tolvan {

class Battery {
public:
    struct State {
        double level = 0; // percent, 0 to 100
        bool isCharging = false;
    };

    // None where there is no battery to report.
    static std::optional<State> read();
};

} // namespace tolvan
