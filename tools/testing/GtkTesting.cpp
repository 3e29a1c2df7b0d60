/*
 * Brings GTK up at most once per process and drives the default main context by hand, one
 * iteration at a time.
 */
#include "tools/testing/GtkTesting.h"

#include <gtkmm.h>

#include <thread>

namespace tolvan::test {

bool initGtk()
{
    // The first outcome is kept, so a failed start is not tried again.
    static bool ready = [] {
        if (!gtk_init_check(nullptr, nullptr))
            return false;
        Gtk::Main::init_gtkmm_internals();
        return true;
    }();
    return ready;
}

bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The condition is asked before the clock, so one that already holds succeeds even with a zero
    // timeout.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        // An idle loop would spin: wait a little before looking again.
        if (!g_main_context_iteration(nullptr, FALSE))
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace tolvan::test
