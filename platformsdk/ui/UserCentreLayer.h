#pragma once
// The user centre as the floating button opens it: a full-size layer that slides up over the
// game and holds a navigation stack whose root is the platform's signed task page. "Back" at
// the root of the page slides it away and brings the floating button back unless the player
// hid it. One at a time; main thread only.

#include <string>

namespace tolvan {

class LayerHost;
class NavController;
class NBWebPage;

class UserCentreLayer {
public:
    static constexpr const char* kTaskPath = "Agreement/rw";
    static constexpr int kSlideMs = 250;

    // The signed address of the task page under the service's base URL.
    static std::string taskPageUrl();
    // Presents it on the host (nothing when one is already up).
    static void present(LayerHost& host);
    static void dismiss();
    static bool isPresented();
    // The page shown at the root; null when not presented.
    static NBWebPage* webPage();
    static NavController* navigation();
};

} // namespace tolvan
