#pragma once
// GTK in tests: initialise once (tests run under Xvfb) and run the main loop for a while.

#include <chrono>
#include <functional>

namespace tolvan::test {

// Initialises GTK (gtkmm included) once; false when no display can be opened.
bool initGtk();

// Runs the default main loop until `done` answers true (true) or `timeout` passes (false).
bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(30));

} // namespace tolvan::test
