#include "platform/DisplayLink.h"

#include "platform/GLPresenterView.h"

#include <glib.h>

namespace tolvan {

struct DisplayLink::Glue {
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
        tickCallback_ = view_->addTickHandler([this](int64_t now) {
            // The frame clock runs at the display's rate: a call every `frameInterval` refreshes.
            if (lastFrame_ == 0 || now - lastFrame_ >= frameInterval_) {
                lastFrame_ = now;
                fire();
            }
        });
        return;
    }
    const unsigned periodMs = unsigned(1000.0 * (frameInterval_ > 0 ? frameInterval_ : 1) / 60.0);
    timeoutSource_ = g_timeout_add_full(G_PRIORITY_DEFAULT, periodMs, &Glue::onTimeout, this, nullptr);
}

DisplayLink::~DisplayLink()
{
    if (tickCallback_)
        view_->removeTickHandler(tickCallback_);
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
