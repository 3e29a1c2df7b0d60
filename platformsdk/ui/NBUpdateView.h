#pragma once
// The update prompt: a card over the game saying the SDK must be updated, whose button opens
// the update address. It has no close action: once up it stays. At most one is up at a time,
// however many logins are refused while an update is due.

#include <string>

namespace tolvan {

class LayerHost;

class NBUpdateView {
public:
    // Puts the prompt on the host unless one is already there; false when none was added.
    static bool show(LayerHost& host, const std::string& updateUrl);
    // Whether a prompt is up on the host.
    static bool isShown(const LayerHost& host);
    // The button's action: hands the address to the desktop.
    static void goToUrl(const std::string& updateUrl);
};

} // namespace tolvan
