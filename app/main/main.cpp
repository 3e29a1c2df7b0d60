// The application: one window with the game, run by a GTK application that also takes
// open-URL hand-overs. One instance runs per session bus: a second launch (with a URL, as the
// desktop's scheme handler starts it) hands its URL to the running one and ends.

#include "app/AppDelegate.h"

#include <gtkmm/application.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    // GDK must make GLES contexts: the runtime speaks OpenGL ES 2.0.
    setenv("GDK_GL", "gles", 0);
#ifndef NDEBUG
    // JavaScriptCore suspends its threads with SIGUSR1 unless told otherwise; debug builds
    // use SIGUSR1 as the memory-warning trigger, so the engine takes SIGUSR2.
    setenv("JSC_SIGNAL_FOR_GC", "12", 0);
#endif
    auto application = Gtk::Application::create("org.tolvan.Game", Gio::APPLICATION_HANDLES_OPEN);
    int status = 0;
    {
        tolvan::AppDelegate delegate(application);
        status = application->run(argc, argv);
        status = delegate.exitStatus().value_or(status);
    }
    return status;
}
