#include "platformsdk/ui/LayerHost.h"

#include <gtkmm/overlay.h>
#include <gtkmm/window.h>

#include <algorithm>

namespace tolvan {

namespace {

LayerHost* currentHost = nullptr;

} // namespace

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
    entries_.insert(position, Entry{layer, &widget, widget.signal_hide().connect([this] { giveKeyboardBackToGame(); })});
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
    entries_.erase(found);
    static_cast<Gtk::Container&>(overlay_).remove(widget);
    giveKeyboardBackToGame();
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
