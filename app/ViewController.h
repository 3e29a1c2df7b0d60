#pragma once
// The root view controller: its view is the window's overlay, with the runtime's game view
// at the bottom; input boxes, panels and SDK screens stack over it.

#include <memory>

namespace Gtk {
class Overlay;
}

namespace tolvan {

class GameView;

class ViewController {
public:
    static constexpr bool prefersStatusBarHidden = true;
    static constexpr bool shouldAutorotate = true;
    // Portrait, landscape left and landscape right, not upside down.
    static constexpr int supportedInterfaceOrientations = 26;

    explicit ViewController(GameView& view);
    ~ViewController();
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    Gtk::Overlay& view() { return *overlay_; }
    GameView& gameView() { return gameView_; }

private:
    GameView& gameView_;
    std::unique_ptr<Gtk::Overlay> overlay_;
};

} // namespace tolvan
