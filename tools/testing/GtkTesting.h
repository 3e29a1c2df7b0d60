#pragma once
// GTK in tests: initialise once (tests run under Xvfb) and run the main loop for a while.

namespace tolvan::test {

// Initialises GTK (gtkmm included) once; false when no display can be opened.
bool initGtk();

} // namespace tolvan::test
