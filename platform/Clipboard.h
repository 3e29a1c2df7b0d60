#pragma once
// The system clipboard (the pasteboard): plain text only. It needs a display; headless
// runs have none, and then nothing is copied and nothing is read. Main thread only.

#include <string>

namespace tolvan {

class Clipboard {
public:
    // False when there is no display to own the clipboard.
    static bool setText(const std::string& text);
    // The clipboard's text, or empty when there is none or no display.
    static std::string text();
};

} // namespace tolvan
