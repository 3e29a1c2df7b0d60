#include "platformsdk/ui/LayerHost.h"

#include "platform/ClosingGestureGuard.h"

#include <gtkmm/gesturemultipress.h>
#include <gtkmm/overlay.h>
#include <gtkmm/window.h>

#include <algorithm>

namespace tolvan {

namespace {

LayerHost* currentHost = nullptr;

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
            // The press being handled: the gesture runs inside its delivery.
            if (const guint32 time = gtk_get_current_event_time(); time != GDK_CURRENT_TIME)
                host.lastPressTime_ = time;
        });
    }

private:
    Glib::RefPtr<Gtk::GestureMultiPress> gesture_;
};

LayerHost::LayerHost(Gtk::Overlay& overlay)
    : overlay_(overlay)
{
}

LayerHost::~LayerHost()
{
    for (auto& entry : entries_) {
        entry.hidden.disconnect();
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
    auto hidden = widget.signal_hide().connect([this, layer] {
        layerClosed(layer);
        giveKeyboardBackToGame();
    });
    // Toasts let every press through: none is theirs.
    auto presses = layer == Layer::Toast ? nullptr : std::make_unique<PressWatch>(*this, widget);
    entries_.insert(position, Entry{layer, &widget, hidden, std::move(presses)});
    overlay_.add_overlay(widget);
    // Moving the new layer and every one above it to the end keeps the order among our layers
    // whatever other overlay children the window has.
    for (size_t i = index; i < entries_.size(); ++i) {
        overlay_.reorder_overlay(*entries_[i].widget, -1);
    }
    overlay_.set_overlay_pass_through(widget, layer == Layer::Toast);
    widget.show();
}

void LayerHost::remove(Gtk::Widget& widget)
{
    auto found = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.widget == &widget; });
    if (found == entries_.end()) {
        return;
    }
    found->hidden.disconnect();
    const Layer layer = found->layer;
    // The watch goes before its layer, which the overlay may destroy.
    entries_.erase(found);
    static_cast<Gtk::Container&>(overlay_).remove(widget);
    layerClosed(layer);
    giveKeyboardBackToGame();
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
