#pragma once
// Puts the SDK's screens into an application window: a layer host over the window's overlay
// made current (the SDK's top window), addresses handed to the desktop, and the floating
// button's tap opening the user centre. The app makes one after its root overlay exists and
// drops it before the overlay goes.

#include <functional>
#include <memory>
#include <string>

namespace Gtk {
class Overlay;
} // namespace Gtk

namespace tolvan {

class LayerHost;

class NBScreenHost {
public:
    explicit NBScreenHost(Gtk::Overlay& overlay);
    ~NBScreenHost();
    NBScreenHost(const NBScreenHost&) = delete;
    NBScreenHost& operator=(const NBScreenHost&) = delete;

    LayerHost& host() { return *host_; }

    // What the login window does after a login succeeded: a notice of the previous player
    // goes, the button shows unless the player hid it, the login's failure callback is kept
    // for a logout in the user centre, and the online-time timer starts (afresh).
    using FailedBlock = std::function<void(const std::string& message, const std::string& code)>;
    static void loginSucceeded(FailedBlock failed);
    // The facade's logout: button hidden, timer stopped, notice gone.
    static void loggedOut();

private:
    std::unique_ptr<LayerHost> host_;
};

} // namespace tolvan
