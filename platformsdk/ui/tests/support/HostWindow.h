#pragma once
// A window whose overlay holds a stand-in game view and a layer host, as the app's window
// does, for the screen tests under Xvfb.

#include "platformsdk/ui/LayerHost.h"

#include <memory>

namespace Gtk {
class Overlay;
class Window;
} // namespace Gtk

namespace tolvan::test {

class HostWindow {
public:
    HostWindow();
    ~HostWindow();

    // Shows the window at the size and waits for it; false without a display.
    bool open(int width, int height);
    // The window takes a new size, as when the player drags its corner; true once its
    // contents have been given that size.
    bool resize(int width, int height);

    Gtk::Overlay* overlay = nullptr;
    Gtk::Widget* game = nullptr;
    std::unique_ptr<LayerHost> host;

private:
    std::unique_ptr<Gtk::Window> window_;
};

} // namespace tolvan::test
