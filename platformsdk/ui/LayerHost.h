#pragma once
// Where the SDK's screens live: full-size children of the window's overlay above the game
// view, kept in a fixed z-order whatever order they arrive in. One overlay needs no
// compositor, where a second translucent window would show black without one. When the last
// screen goes (hidden or taken off), the keyboard goes back to the game view below. While a
// screen shows, the keyboard is the top screen's: it leaves the game as the screen comes, Tab
// goes round the top screen's controls alone, and nothing beneath (the game's own text box, a
// screen below) can take it back.
// The overlay draws layers without a window of their own before those with one (a revealer, an
// event box), whatever their order: a layer that must stand above windowed ones needs a window
// of its own, as the toasts have.
// A layer that hides lets the pointer through to the game at once, not at the overlay's next
// layout.
// The host watches the pointer presses on its layers: when a screen goes (hidden or taken off)
// it tells the closing-gesture guard the time of the last one, so that the rest of the
// gesture that closed it (the second click of a double click) does not act on the game. A
// press on a backdrop (a dimmed ground, a cover) does nothing and closes nothing: it is not
// counted.

#include <sigc++/connection.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Gtk {
class Overlay;
class Widget;
class Window;
} // namespace Gtk

namespace tolvan {

class LayerHost {
public:
    // Bottom to top.
    enum class Layer { LoginWindow, Presented, PlayTimeNotice, FloatingButton, Toast };

    explicit LayerHost(Gtk::Overlay& overlay);
    ~LayerHost();
    LayerHost(const LayerHost&) = delete;
    LayerHost& operator=(const LayerHost&) = delete;

    // The host the SDK puts its own views on (the top window); null when none is installed.
    static LayerHost* current();
    static void setCurrent(LayerHost* host);

    // Adds a widget as a layer; toasts let input pass through to what lies below. The host
    // must outlive its layers (both belong to the window). A layer destroyed while it is one
    // (its owner gone without taking it off) is forgotten as it goes.
    void add(Layer layer, Gtk::Widget& widget);
    // Takes a layer off (a managed one is destroyed); nothing when it is not one of ours.
    void remove(Gtk::Widget& widget);
    bool contains(const Gtk::Widget& widget) const;
    // Layers in z-order, bottom first.
    std::vector<Gtk::Widget*> layers() const;

    // A screen of the SDK (the login window, a presented one) shows over the game.
    bool coversGame() const;
    // Hears every screen that comes, goes, hides or shows again.
    void setScreensChanged(std::function<void()> changed) { screensChanged_ = std::move(changed); }

    Gtk::Overlay& overlay() { return overlay_; }
    int width() const;
    int height() const;

private:
    // What watches the presses on one layer.
    class PressWatch;
    struct Entry {
        Layer layer;
        Gtk::Widget* widget;
        sigc::connection hidden;
        sigc::connection shown;
        sigc::connection mapped;
        std::unique_ptr<PressWatch> presses;
        // The widget's toolkit object, and the "destroy" handler on it: a widget that is being
        // destroyed may no longer answer for its object.
        void* object = nullptr;
        unsigned long destroyed = 0;
    };

    // The toolkit's "destroy" of a layer's widget: the entry goes before the widget does.
    static void layerDestroyed(void* widget, void* host);
    // Cuts an entry's ties to its widget.
    static void release(Entry& entry);

    // A layer went: when it is a screen, the last press on a layer is taken for the one that
    // closed it.
    void layerClosed(Layer layer);

    // A layer hid: the window the overlay holds it in goes at once, so that the game gets
    // the pointer back at once.
    void letPointerThrough(Gtk::Widget& layer);
    // The game view (the overlay's own child) takes the keyboard when no screen is shown and
    // nothing else in the window has it.
    void giveKeyboardBackToGame();
    // A screen came into view: the keyboard leaves whatever outside the top screen has it,
    // from now on.
    void screenShown(Gtk::Widget& screen);
    // Tells the watcher that a screen came, went, hid or showed again.
    void screensChanged(Layer layer);
    // Takes the keyboard from whatever outside the top screen has it.
    void keepKeyboardInTopScreen(Gtk::Window& window);
    // The screen shown over every other; null when none is.
    Gtk::Widget* topScreen() const;

    Gtk::Overlay& overlay_;
    std::vector<Entry> entries_;
    // Keeps Tab within the top screen.
    sigc::connection tabWatch_;
    // Keeps the keyboard within the top screen whatever takes it; made once a screen shows
    // in the window.
    sigc::connection focusWatch_;
    // The display server's time of the last pointer press on one of the layers; 0 for none.
    uint32_t lastPressTime_ = 0;
    std::function<void()> screensChanged_;
};

} // namespace tolvan
