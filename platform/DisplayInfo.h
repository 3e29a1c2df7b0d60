#pragma once
// The main display as the windowing system reports it. Headless runs have none.

namespace tolvan {

struct DisplaySize {
    int width = 0;  // points
    int height = 0; // points
};

// The primary monitor's size in points; 0 x 0 when no display is open.
DisplaySize mainDisplayInfo();
// Whether a display connection is open (windows and dialogs can be shown).
bool displayAvailable();

} // namespace tolvan
