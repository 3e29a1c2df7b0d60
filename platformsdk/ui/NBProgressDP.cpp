#include "platformsdk/ui/NBProgressDP.h"

#include "platformsdk/ui/NBTheme.h"

#include <gtkmm/box.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>

#include <cmath>

namespace tolvan {

struct NBProgressDP::Widgets {
    Gtk::Box column{Gtk::ORIENTATION_VERTICAL};
    Gtk::DrawingArea ring;
    Gtk::Label caption;
};

NBProgressDP::NBProgressDP() : widgets_(std::make_unique<Widgets>())
{
    NBTheme::install();
    auto& w = *widgets_;
    w.ring.set_size_request(60, 60);
    w.caption.set_use_markup(false);
    w.caption.get_style_context()->add_class("nb-loading-caption");
    w.caption.set_margin_top(8);
    w.column.pack_start(w.ring, false, false);
    w.column.pack_start(w.caption, false, false);
    w.column.set_halign(Gtk::ALIGN_CENTER);
    w.column.set_valign(Gtk::ALIGN_CENTER);
    w.ring.signal_draw().connect([this](const Cairo::RefPtr<Cairo::Context>& cr) {
        if (!animating_) {
            return true;
        }
        auto& ring = widgets_->ring;
        double width = ring.get_allocated_width();
        double height = ring.get_allocated_height();
        double seconds = double(g_get_monotonic_time() - started_) / 1e6;
        double radius = std::min(width, height) / 2 - 6.5;
        cr->set_source_rgb(0.6, 0.6, 0.6);
        for (int i = 0; i < kDots; ++i) {
            // The first dot stands at the top; each next one 40 degrees further round.
            double angle = 2 * M_PI * i / kDots - M_PI / 2;
            double scale = dotScale(i, seconds);
            cr->arc(width / 2 + radius * std::cos(angle), height / 2 + radius * std::sin(angle), 6.5 * scale, 0, 2 * M_PI);
            cr->fill();
        }
        return true;
    });
    w.column.show_all();
    w.caption.hide();
}

NBProgressDP::~NBProgressDP()
{
    dismiss();
}

Gtk::Widget& NBProgressDP::widget()
{
    return widgets_->column;
}

double NBProgressDP::dotScale(int index, double seconds)
{
    double delayed = seconds - index * kCycleSeconds / kDots;
    if (delayed < 0) {
        return 0;
    }
    double t = std::fmod(delayed, kCycleSeconds) / kCycleSeconds;
    // Ease in and out from 1 down to 0.
    double eased = t * t * (3 - 2 * t);
    return 1 - eased;
}

std::string NBProgressDP::captionFor(const std::string& title, int phase)
{
    static const char* const dots[] = {"...", "..", "."};
    return title + dots[((phase % 3) + 3) % 3];
}

void NBProgressDP::show()
{
    if (dismissed_ || animating_) {
        return;
    }
    animating_ = true;
    started_ = g_get_monotonic_time();
    auto& ring = widgets_->ring;
    tick_ = gtk_widget_add_tick_callback(
        GTK_WIDGET(ring.gobj()),
        [](GtkWidget* widget, GdkFrameClock*, gpointer) -> gboolean {
            gtk_widget_queue_draw(widget);
            return G_SOURCE_CONTINUE;
        },
        nullptr, nullptr);
}

void NBProgressDP::showWithTitle(const std::string& title)
{
    if (dismissed_) {
        return;
    }
    title_ = title;
    phase_ = 0;
    show();
    widgets_->caption.set_text(captionFor(title_, phase_));
    widgets_->caption.show();
    captionTimer_.cancel();
    captionTimer_ = MainThread::postDelayed(std::chrono::milliseconds(kCaptionMs), [this] { tickCaption(); });
}

void NBProgressDP::tickCaption()
{
    ++phase_;
    widgets_->caption.set_text(captionFor(title_, phase_));
    captionTimer_ = MainThread::postDelayed(std::chrono::milliseconds(kCaptionMs), [this] { tickCaption(); });
}

void NBProgressDP::dismiss()
{
    captionTimer_.cancel();
    if (tick_) {
        gtk_widget_remove_tick_callback(GTK_WIDGET(widgets_->ring.gobj()), tick_);
        tick_ = 0;
    }
    if (animating_ || !title_.empty()) {
        dismissed_ = true;
    }
    animating_ = false;
    widgets_->caption.hide();
    widgets_->ring.queue_draw();
}

std::string NBProgressDP::caption() const
{
    return widgets_->caption.get_visible() ? std::string(widgets_->caption.get_text()) : std::string();
}

} // namespace tolvan
