#include "platformsdk/ui/LayerHost.h"

#include "platform/ClosingGestureGuard.h"
#include "platformsdk/ui/InputCover.h"

#include <gdkmm/window.h>
#include <gtkmm/gesturemultipress.h>
#include <gtkmm/overlay.h>
#include <gtkmm/window.h>

#include <algorithm>

namespace tolvan {

namespace {

LayerHost* currentHost = nullptr;

bool isTab(Gtk::DirectionType direction)
{
    return direction == Gtk::DIR_TAB_FORWARD || direction == Gtk::DIR_TAB_BACKWARD;
}

// Moves the keyboard among the controls of `screen`: past its last, Tab comes round to its
// first (and Shift+Tab the other way); an arrow key stops there. Nothing leaves the screen.
void moveFocusWithin(Gtk::Widget& screen, Gtk::DirectionType direction)
{
    if (screen.child_focus(direction) || !isTab(direction))
        return;
    // From the start: no control of the screen remembered as the one the keyboard was on.
    if (auto* window = dynamic_cast<Gtk::Window*>(screen.get_toplevel()))
        window->unset_focus();
    screen.child_focus(direction);
}

} // namespace

// A press gesture on the layer in the capture phase: it sees every press on the layer before
// the widget under the pointer does, and never claims one, so the layer's own controls work
// as before.
class LayerHost::PressWatch {
public:
    PressWatch(LayerHost& host, Gtk::Widget& layer) : gesture_(Gtk::GestureMultiPress::create(layer))
    {
        gesture_->set_propagation_phase(Gtk::PHASE_CAPTURE);
        gesture_->signal_pressed().connect([&host](int, double, double) {
            // The press being handled: the gesture runs inside its delivery. One on a backdrop
            // (the dimmed ground round a card, a cover that swallows it) acts on nothing.
            GdkEvent* event = gtk_get_current_event();
            GtkWidget* target = event ? gtk_get_event_widget(event) : nullptr;
            const guint32 time = event ? gdk_event_get_time(event) : GDK_CURRENT_TIME;
            if (event)
                gdk_event_free(event);
            if (target && InputCover::pressLandsOnBackdrop(Glib::wrap(target)))
                return;
            if (time != GDK_CURRENT_TIME)
                host.lastPressTime_ = time;
        });
    }

private:
    Glib::RefPtr<Gtk::GestureMultiPress> gesture_;
};

LayerHost::LayerHost(Gtk::Overlay& overlay)
    : overlay_(overlay)
{
    // Tab (and the arrows) move the keyboard from control to control through the overlay:
    // while a screen shows, among its own controls only. With none, the window's order holds.
    tabWatch_ = overlay_.signal_focus().connect(
        [this](Gtk::DirectionType direction) {
            Gtk::Widget* screen = topScreen();
            if (!screen)
                return false;
            moveFocusWithin(*screen, direction);
            return true;
        },
        false);
}

LayerHost::~LayerHost()
{
    tabWatch_.disconnect();
    focusWatch_.disconnect();
    for (auto& entry : entries_) {
        release(entry);
    }
    if (currentHost == this) {
        currentHost = nullptr;
    }
}

LayerHost* LayerHost::current()
{
    return currentHost;
}

void LayerHost::setCurrent(LayerHost* host)
{
    currentHost = host;
}

void LayerHost::add(Layer layer, Gtk::Widget& widget)
{
    if (contains(widget)) {
        return;
    }
    auto position = std::upper_bound(entries_.begin(), entries_.end(), layer,
                                     [](Layer value, const Entry& entry) { return value < entry.layer; });
    size_t index = size_t(position - entries_.begin());
    // A screen that hides (the login window, before it goes) took the keyboard with it.
    auto hidden = widget.signal_hide().connect([this, layer, &widget] {
        letPointerThrough(widget);
        layerClosed(layer);
        giveKeyboardBackToGame();
        screensChanged(layer);
    });
    auto shown = widget.signal_show().connect([this, layer] { screensChanged(layer); });
    // A screen takes the keyboard as it comes into view (now, or when the window shows).
    sigc::connection mapped;
    if (layer < Layer::FloatingButton)
        mapped = widget.signal_map().connect([this, &widget] { screenShown(widget); });
    // Toasts let every press through: none is theirs.
    auto presses = layer == Layer::Toast ? nullptr : std::make_unique<PressWatch>(*this, widget);
    // Held by pointer: a widget destroyed while it is a layer must not leave one behind.
    const gulong destroyed =
        g_signal_connect(widget.gobj(), "destroy", G_CALLBACK(&LayerHost::layerDestroyed), this);
    entries_.insert(position,
                    Entry {layer, &widget, hidden, shown, mapped, std::move(presses), widget.gobj(), destroyed});
    overlay_.add_overlay(widget);
    // Moving the new layer and every one above it to the end keeps the order among our layers
    // whatever other overlay children the window has.
    for (size_t i = index; i < entries_.size(); ++i) {
        overlay_.reorder_overlay(*entries_[i].widget, -1);
    }
    overlay_.set_overlay_pass_through(widget, layer == Layer::Toast);
    widget.show();
    screensChanged(layer);
}

void LayerHost::remove(Gtk::Widget& widget)
{
    auto found = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.widget == &widget; });
    if (found == entries_.end()) {
        return;
    }
    release(*found);
    const Layer layer = found->layer;
    // The watch goes before its layer, which the overlay may destroy.
    entries_.erase(found);
    static_cast<Gtk::Container&>(overlay_).remove(widget);
    layerClosed(layer);
    giveKeyboardBackToGame();
    screensChanged(layer);
}

void LayerHost::release(Entry& entry)
{
    entry.hidden.disconnect();
    entry.shown.disconnect();
    entry.mapped.disconnect();
    if (entry.destroyed != 0) {
        g_signal_handler_disconnect(entry.object, entry.destroyed);
        entry.destroyed = 0;
    }
}

void LayerHost::layerDestroyed(void* widget, void* data)
{
    auto* host = static_cast<LayerHost*>(data);
    auto found = std::find_if(host->entries_.begin(), host->entries_.end(),
                              [&](const Entry& e) { return e.object == widget; });
    if (found == host->entries_.end())
        return;
    // The toolkit took it out of the overlay already. Its handler goes with it.
    found->hidden.disconnect();
    found->shown.disconnect();
    found->mapped.disconnect();
    found->destroyed = 0;
    const Layer layer = found->layer;
    host->entries_.erase(found);
    host->giveKeyboardBackToGame();
    host->screensChanged(layer);
}

bool LayerHost::coversGame() const
{
    return std::any_of(entries_.begin(), entries_.end(), [](const Entry& e) {
        return (e.layer == Layer::LoginWindow || e.layer == Layer::Presented) && e.widget->get_visible();
    });
}

void LayerHost::screensChanged(Layer layer)
{
    // The floating button and toasts are no screens: their coming and going changes nothing.
    if (layer < Layer::PlayTimeNotice && screensChanged_)
        screensChanged_();
}

void LayerHost::layerClosed(Layer layer)
{
    // Only a screen covers the game: the floating button and toasts coming and going close
    // nothing over it.
    if (layer >= Layer::FloatingButton)
        return;
    // A layer that goes by itself (a reply, a timer) long after the last press leaves the
    // guard a time long past, which holds back no press of the game.
    if (lastPressTime_ != 0)
        ClosingGestureGuard::shared().layerClosedByPress(lastPressTime_);
}

void LayerHost::letPointerThrough(Gtk::Widget& layer)
{
    // The overlay holds each layer in a window of its own, which it hides with the layer only
    // at its next layout: a frame later, seconds on a loaded machine. Until then a press meant
    // for the game lands in it and goes nowhere. It goes with the layer; the overlay shows it
    // again when the layer is shown again and laid out.
    GdkWindow* holder = gtk_widget_get_parent_window(layer.gobj());
    GdkWindow* own = overlay_.get_window() ? overlay_.get_window()->gobj() : nullptr;
    if (holder && holder != own && gdk_window_is_visible(holder))
        gdk_window_hide(holder);
}

void LayerHost::giveKeyboardBackToGame()
{
    // Toasts and the floating button are no screens: the game keeps the keyboard under them.
    const bool screenShown = std::any_of(entries_.begin(), entries_.end(), [](const Entry& e) {
        return e.layer < Layer::FloatingButton && e.widget->get_visible();
    });
    auto* window = dynamic_cast<Gtk::Window*>(overlay_.get_toplevel());
    Gtk::Widget* game = overlay_.get_child();
    if (screenShown || !window || window->get_focus() || !game || !game->get_can_focus()) {
        return;
    }
    game->grab_focus();
}

void LayerHost::screenShown(Gtk::Widget& screen)
{
    auto* window = dynamic_cast<Gtk::Window*>(screen.get_toplevel());
    if (!window)
        return;
    if (!focusWatch_.connected()) {
        focusWatch_ = window->signal_set_focus().connect([this, window](Gtk::Widget*) {
            keepKeyboardInTopScreen(*window);
        });
    }
    keepKeyboardInTopScreen(*window);
}

void LayerHost::keepKeyboardInTopScreen(Gtk::Window& window)
{
    // No control of the screen is chosen for the player, which a key would press unasked:
    // the keyboard is nobody's until a click or Tab puts it on one of the screen's controls.
    Gtk::Widget* screen = topScreen();
    Gtk::Widget* focus = window.get_focus();
    if (screen && focus && focus != screen && !focus->is_ancestor(*screen))
        window.unset_focus();
}

Gtk::Widget* LayerHost::topScreen() const
{
    for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry) {
        if (entry->layer < Layer::FloatingButton && entry->widget->get_visible())
            return entry->widget;
    }
    return nullptr;
}

bool LayerHost::contains(const Gtk::Widget& widget) const
{
    return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.widget == &widget; });
}

std::vector<Gtk::Widget*> LayerHost::layers() const
{
    std::vector<Gtk::Widget*> result;
    for (const auto& entry : entries_) {
        result.push_back(entry.widget);
    }
    return result;
}

int LayerHost::width() const
{
    return overlay_.get_allocated_width();
}

int LayerHost::height() const
{
    return overlay_.get_allocated_height();
}

} // namespace tolvan
