#include "platform/IdleTimer.h"

#include <gtk/gtk.h>

namespace tolvan {
namespace {

bool idleTimerDisabled = false;
guint inhibitCookie = 0;
GtkApplication* inhibitingApplication = nullptr;

void uninhibit()
{
    if (inhibitCookie && inhibitingApplication)
        gtk_application_uninhibit(inhibitingApplication, inhibitCookie);
    if (inhibitingApplication)
        g_object_unref(inhibitingApplication);
    inhibitCookie = 0;
    inhibitingApplication = nullptr;
}

} // namespace

void IdleTimer::setDisabled(bool disabled)
{
    idleTimerDisabled = disabled;
    uninhibit();
    if (!disabled)
        return;
    GApplication* application = g_application_get_default();
    if (!application || !GTK_IS_APPLICATION(application))
        return;
    GtkApplication* gtkApplication = GTK_APPLICATION(application);
    inhibitCookie = gtk_application_inhibit(gtkApplication, gtk_application_get_active_window(gtkApplication),
                                            GTK_APPLICATION_INHIBIT_IDLE, "The game keeps the screen on");
    if (inhibitCookie)
        inhibitingApplication = GTK_APPLICATION(g_object_ref(gtkApplication));
}

bool IdleTimer::disabled() { return idleTimerDisabled; }

} // namespace tolvan
