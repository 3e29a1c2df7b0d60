/*
 * Builds a GTK window around an overlay, waits for its layout and takes it all down again. The
 * constructor creates nothing, so open() must succeed before resize() or any use of the host.
 */
#include "platformsdk/ui/tests/support/HostWindow.h"

#include "tools/testing/GtkTesting.h"

#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/window.h>

namespace tolvan::test {

HostWindow::HostWindow() = default;

HostWindow::~HostWindow()
{
    // Only this window's own host is withdrawn; another one made current since then stays.
    if (LayerHost::current() == host.get()) {
        LayerHost::setCurrent(nullptr);
    }
    // The host was built on the overlay inside the window, so it goes first.
    host.reset();
    window_.reset();
}

bool HostWindow::open(int width, int height)
{
    if (!initGtk()) {
        return false;
    }
    window_ = std::make_unique<Gtk::Window>();
    window_->set_default_size(width, height);
    overlay = Gtk::manage(new Gtk::Overlay);
    game = Gtk::manage(new Gtk::Label("game"));
    overlay->add(*game);
    window_->add(*overlay);
    window_->show_all();
    host = std::make_unique<LayerHost>(*overlay);
    pumpUntil([&] { return overlay->get_allocated_width() == width && overlay->get_allocated_height() == height; });
    return true;
}

bool HostWindow::resize(int width, int height)
{
    window_->resize(width, height);
    return pumpUntil([&] { return overlay->get_allocated_width() == width && overlay->get_allocated_height() == height; });
}

} // namespace tolvan::test
