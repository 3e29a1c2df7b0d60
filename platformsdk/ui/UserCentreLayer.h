#pragma once
// The user centre as the floating button opens it: a full-size layer that slides up over the
// game. Its root is what the installed root factory makes (the tab bar of the user centre);
// without one it is a navigation stack over the platform's signed task page. "Back" at the
// root of the page slides it away and brings the floating button back unless the player hid
// it. One at a time; main thread only.

#include <functional>
#include <memory>
#include <string>

namespace Gtk {
class Widget;
} // namespace Gtk

namespace tolvan {

class LayerHost;
class NavController;
class NBWebPage;

class UserCentreLayer {
public:
    static constexpr const char* kTaskPath = "Agreement/rw";
    static constexpr int kSlideMs = 250;

    // What stands in the layer when a root factory is installed.
    class Root {
    public:
        virtual ~Root() = default;
        virtual Gtk::Widget& widget() = 0;
    };
    struct RootHandlers {
        // Takes the layer away (after the running handler has returned).
        std::function<void()> close;
        // The floating button's logout handling; may be empty.
        std::function<void()> logout;
    };
    using RootFactory = std::function<std::unique_ptr<Root>(RootHandlers handlers)>;
    // Installed by the screens that provide the user centre; empty restores the task page.
    static void setRootFactory(RootFactory factory);

    // The signed address of the task page under the service's base URL.
    static std::string taskPageUrl();
    // Presents it on the host (nothing when one is already up); `onLogout` is what a logout
    // inside the user centre runs.
    static void present(LayerHost& host, std::function<void()> onLogout = {});
    static void dismiss();
    static bool isPresented();
    // The installed factory's root; null when not presented or without a factory.
    static Root* root();
    // The page shown at the root without a factory; null otherwise.
    static NBWebPage* webPage();
    static NavController* navigation();
};

} // namespace tolvan
