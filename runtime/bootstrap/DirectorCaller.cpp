#include "runtime/bootstrap/DirectorCaller.h"

#include "platform/ApplicationState.h"
#include "runtime/bootstrap/RuntimeContext.h"
#include "runtime/bootstrap/Player.h"

#include <gtk/gtk.h>

#include <memory>

namespace tolvan {
namespace {

std::unique_ptr<DirectorCaller>& sharedInstance()
{
    static std::unique_ptr<DirectorCaller> instance;
    return instance;
}

gboolean onTimeout(gpointer data)
{
    static_cast<DirectorCaller*>(data)->doCaller();
    return G_SOURCE_CONTINUE;
}

} // namespace

DirectorCaller& DirectorCaller::sharedDirectorCaller()
{
    if (!sharedInstance())
        sharedInstance().reset(new DirectorCaller());
    return *sharedInstance();
}

void DirectorCaller::destroy()
{
    if (sharedInstance())
        sharedInstance()->stopMainLoop();
    sharedInstance().reset();
}

DirectorCaller::DirectorCaller() : isAppActive_(ApplicationState::state() == ApplicationState::Active)
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    activeObserver_ = center.addObserver(kApplicationDidBecomeActiveNotification,
                                         [this](const Notification&) { appDidBecomeActive(); });
    inactiveObserver_ = center.addObserver(kApplicationWillResignActiveNotification,
                                           [this](const Notification&) { appDidBecomeInactive(); });
}

DirectorCaller::~DirectorCaller() { stopMainLoop(); }

void DirectorCaller::setFrameClockWidget(GtkWidget* widget)
{
    const bool wasRunning = isRunning();
    stopMainLoop();
    widget_ = widget;
    if (wasRunning)
        startMainLoop();
}

void DirectorCaller::startMainLoop()
{
    stopMainLoop();
    if (manualStepping_)
        return;
    if (widget_) {
        lastFrameTime_ = 0;
        tickCallback_ = gtk_widget_add_tick_callback(
            widget_,
            [](GtkWidget*, GdkFrameClock* clock, gpointer data) -> gboolean {
                auto* self = static_cast<DirectorCaller*>(data);
                // A frame every `interval` refreshes: the frame clock runs at the display's rate.
                const int64_t now = gdk_frame_clock_get_frame_counter(clock);
                if (self->lastFrameTime_ == 0 || now - self->lastFrameTime_ >= self->interval_) {
                    self->lastFrameTime_ = now;
                    self->doCaller();
                }
                return G_SOURCE_CONTINUE;
            },
            this, nullptr);
        return;
    }
    const unsigned periodMs = unsigned(1000.0 * (interval_ > 0 ? interval_ : 1) / 60.0);
    timeoutSource_ = g_timeout_add_full(G_PRIORITY_DEFAULT, periodMs, onTimeout, this, nullptr);
}

void DirectorCaller::stopMainLoop()
{
    if (tickCallback_ && widget_)
        gtk_widget_remove_tick_callback(widget_, tickCallback_);
    tickCallback_ = 0;
    if (timeoutSource_)
        g_source_remove(timeoutSource_);
    timeoutSource_ = 0;
}

void DirectorCaller::setAnimationInterval(double seconds)
{
    stopMainLoop();
    interval_ = int32_t(seconds * 60);
    startMainLoop();
}

void DirectorCaller::doCaller()
{
    if (!isAppActive_)
        return;
    Player& player = Player::getInstance();
    NativeContext* context = player.getContext();
    if (context && context->reloadRequested())
        player.reload();
    else
        player.update();
}

} // namespace tolvan
