// The application: one window with the game, run by a GTK application that also takes
// open-URL hand-overs. One instance runs per session bus: a second launch (with a URL, as the
// desktop's scheme handler starts it) hands its URL to the running one and ends.

#include "app/AppDelegate.h"

#include <gtkmm/application.h>

#include <csignal>
#include <cstdlib>

#ifndef NDEBUG
// JavaScriptCore's own call for the signal that suspends its threads (exported by the library,
// declared in no installed header). Its environment variable JSC_SIGNAL_FOR_GC works too, but
// the engine's option parser, which reads every JSC_ variable, logs it as an invalid option.
extern "C" void JSConfigureSignalForGC(int signal);
#endif

int main(int argc, char** argv)
{
    // GDK must make GLES contexts: the runtime speaks OpenGL ES 2.0.
    setenv("GDK_GL", "gles", 0);
#ifndef NDEBUG
    // JavaScriptCore suspends its threads with SIGUSR1 unless told otherwise; debug builds
    // use SIGUSR1 as the memory-warning trigger, so the engine takes SIGUSR2. A signal the
    // user chose in the environment stands. Called before the engine starts.
    if (!getenv("JSC_SIGNAL_FOR_GC"))
        JSConfigureSignalForGC(SIGUSR2);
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
