#include "platform/DisplayLink.h"

#include "platform/GLPresenterView.h"

#include <gtk/gtk.h>
#include <gtkmm/widget.h>

namespace tolvan {

struct DisplayLink::Glue {
    static gboolean onTick(GtkWidget*, GdkFrameClock* clock, gpointer data)
    {
        auto* link = static_cast<DisplayLink*>(data);
        // The frame clock runs at the display's rate: a call every `frameInterval` refreshes.
        const int64_t now = gdk_frame_clock_get_frame_counter(clock);
        if (link->lastFrame_ == 0 || now - link->lastFrame_ >= link->frameInterval_) {
            link->lastFrame_ = now;
            link->fire();
        }
        return G_SOURCE_CONTINUE;
    }

    static gboolean onTimeout(gpointer data)
    {
        static_cast<DisplayLink*>(data)->fire();
        return G_SOURCE_CONTINUE;
    }
};

DisplayLink::DisplayLink(GLPresenterView* view, int32_t frameInterval, Callback onFrame)
    : view_(view), frameInterval_(frameInterval), onFrame_(std::move(onFrame))
{
    if (view_) {
        tickCallback_ = gtk_widget_add_tick_callback(view_->widget().gobj(), &Glue::onTick, this, nullptr);
        return;
    }
    const unsigned periodMs = unsigned(1000.0 * (frameInterval_ > 0 ? frameInterval_ : 1) / 60.0);
    timeoutSource_ = g_timeout_add_full(G_PRIORITY_DEFAULT, periodMs, &Glue::onTimeout, this, nullptr);
}

DisplayLink::~DisplayLink()
{
    if (tickCallback_)
        gtk_widget_remove_tick_callback(view_->widget().gobj(), tickCallback_);
    if (timeoutSource_)
        g_source_remove(timeoutSource_);
}

void DisplayLink::fire()
{
    // A copy: the callback may destroy this link, and with it `onFrame_`.
    const Callback onFrame = onFrame_;
    onFrame();
}

} // namespace tolvan
