#pragma once
// The system clipboard (the pasteboard): plain text only. It needs a display; headless
// runs have none, and then nothing is copied and nothing is read.
//
// Reading another program's clipboard takes a round trip through the display server, and
// waiting for it would run the main loop, with frames and callbacks, inside the caller. So
// the text is watched instead: every change of owner fetches it in the background, and a
// read answers the latest text at once. Main thread only.

#include <string>

namespace tolvan {

class Clipboard {
public:
    // Starts following the clipboard; true when there is a display. Reads and writes start
    // it too, but a read right after the start may not have the text yet.
    static bool startWatching();
    // False when there is no display to own the clipboard.
    static bool setText(const std::string& text);
    // The clipboard's latest text, or empty when there is none or no display.
    static std::string text();
};

} // namespace tolvan
