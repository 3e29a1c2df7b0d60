#include "platformsdk/ui/LayerHost.h"

#include <gtkmm/overlay.h>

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
    entries_.insert(position, Entry{layer, &widget});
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
    entries_.erase(found);
    static_cast<Gtk::Container&>(overlay_).remove(widget);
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
