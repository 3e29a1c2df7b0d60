#include "platformsdk/ui/NBToast.h"

#include "platformsdk/ui/LayerHost.h"
#include "platformsdk/ui/NBTheme.h"

#include <gdkmm/window.h>
#include <glibmm/main.h>
#include <gtkmm/box.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>

#include <algorithm>

namespace tolvan {

namespace {

constexpr int kTickMs = 40;

NBToast::Clock& clock()
{
    static NBToast::Clock c;
    return c;
}

int64_t now()
{
    return clock() ? clock()() : g_get_monotonic_time();
}

// The toast's own layer: a full-size pass-through layer holding the message box. Its timer is a
// member slot, so it stops with the widget.
//
// The layer has a window of its own. A GTK 3 overlay draws its window-less children before the
// ones with a window of their own, whatever their order: a plain box was drawn beneath the user
// centre, whose sliding revealer has a window. Among windowed layers the overlay keeps the
// stacking in layer order, so the toast is drawn last. Its window lets the pointer through to
// what lies below, as the overlay's own window for it does.
class ToastLayer : public Gtk::EventBox {
public:
    ToastLayer(const std::string& text, LayerHost& host)
        : host_(host)
        , shownAt_(now())
    {
        set_halign(Gtk::ALIGN_FILL);
        set_valign(Gtk::ALIGN_FILL);
        box_.get_style_context()->add_class("nb-toast");
        label_.set_text(text);
        label_.set_use_markup(false);
        label_.set_justify(Gtk::JUSTIFY_CENTER);
        label_.set_margin_start(10);
        label_.set_margin_end(10);
        label_.set_margin_top(10);
        label_.set_margin_bottom(10);
        // Wider than the window less 40 wraps onto several lines.
        int natural = 0;
        int minimum = 0;
        label_.get_preferred_width(minimum, natural);
        int limit = std::max(host.width() - 40, 1);
        if (natural > limit) {
            label_.set_line_wrap(true);
            label_.set_size_request(limit, -1);
        }
        box_.add(label_);
        box_.set_halign(Gtk::ALIGN_CENTER);
        box_.set_valign(Gtk::ALIGN_END);
        int labelHeight = 0;
        box_.show_all();
        box_.get_preferred_height(minimum, labelHeight);
        // Two thirds down the free height: the gap below is a third of it.
        box_.set_margin_bottom(std::max((host.height() - labelHeight) / 3, 0));
        set_visible_window(true);
        signal_realize().connect([this] { get_window()->set_pass_through(true); });
        add(box_);
        Glib::signal_timeout().connect(sigc::mem_fun(*this, &ToastLayer::tick), kTickMs);
    }

private:
    bool tick()
    {
        int64_t fading = (now() - shownAt_) / 1000 - NBToast::kFadeDelayMs;
        if (fading <= 0) {
            return true;
        }
        if (fading >= NBToast::kFadeMs) {
            host_.remove(*this);
            return false;
        }
        set_opacity(1.0 - double(fading) / NBToast::kFadeMs);
        return true;
    }

    LayerHost& host_;
    Gtk::Box box_;
    Gtk::Label label_;
    int64_t shownAt_;
};

} // namespace

void NBToast::setClock(Clock c)
{
    clock() = std::move(c);
}

void NBToast::showMessage(const std::string& text, LayerHost& host)
{
    if (text.empty()) {
        return;
    }
    NBTheme::install();
    host.add(LayerHost::Layer::Toast, *Gtk::manage(new ToastLayer(text, host)));
}

void NBToast::showMessage(const std::string& text)
{
    if (auto* host = LayerHost::current()) {
        showMessage(text, *host);
    }
}

} // namespace tolvan
