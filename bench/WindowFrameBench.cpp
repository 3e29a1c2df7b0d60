// The game view's cost in a real window: opens a 1280x720 window as the app does, runs the page
// at ENTRY on the display's frame clock, and after a warm-up prints one line
//   window frames_shown N shown_fps S runtime_fps F cpu_percent C
// over the measured interval: frames the view drew, the runtime's own frame counter (mean of
// its per-second rates) and this process's CPU time from /proc/self/stat. Run by hand under
// xvfb-run, never in tests:
//   xvfb-run -a -s "-screen 0 1280x800x24" bin/window_frame_bench [--warmup S] [--seconds S] ENTRY

#include "platform/GLPlatform.h"
#include "platform/GLPresenterView.h"
#include "runtime/bootstrap/GameView.h"
#include "runtime/bootstrap/Player.h"
#include "runtime/bootstrap/RuntimeContext.h"
#include "runtime/bootstrap/RuntimeFacade.h"

#include <gtkmm.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// User plus system time of this process, in seconds.
double cpuSeconds()
{
    std::ifstream stat("/proc/self/stat");
    std::string line;
    std::getline(stat, line);
    // Fields after the command name, which ends with the last ')'.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    unsigned long utime = 0, stime = 0;
    for (int index = 3; fields >> field; ++index) {
        if (index == 14)
            utime = std::stoul(field);
        if (index == 15) {
            stime = std::stoul(field);
            break;
        }
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

double wallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void runFor(double seconds, const std::function<void()>& everySecond)
{
    const double end = wallSeconds() + seconds;
    double nextSample = wallSeconds() + 1;
    while (wallSeconds() < end) {
        g_main_context_iteration(nullptr, TRUE);
        if (wallSeconds() >= nextSample) {
            nextSample += 1;
            everySecond();
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    double warmup = 5, seconds = 10;
    const char* entry = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--warmup") && i + 1 < argc)
            warmup = atof(argv[++i]);
        else if (!strcmp(argv[i], "--seconds") && i + 1 < argc)
            seconds = atof(argv[++i]);
        else
            entry = argv[i];
    }
    if (!entry || seconds <= 0) {
        fprintf(stderr, "usage: window_frame_bench [--warmup S] [--seconds S] ENTRY\n");
        return 1;
    }
    setenv("GDK_GL", "gles", 0);
    auto kit = Gtk::Application::create("org.tolvan.WindowFrameBench", Gio::APPLICATION_NON_UNIQUE);
    kit->register_application();

    Gtk::Window window;
    window.set_default_size(1280, 720);
    gtk_widget_realize(GTK_WIDGET(window.gobj()));
    auto platform = tolvan::GLPlatform::createWindowed(window.get_window()->gobj());
    if (!platform) {
        fprintf(stderr, "window_frame_bench: no GL\n");
        return 4;
    }
    tolvan::GLPlatform::install(std::move(platform));

    {
        tolvan::RuntimeFacade native;
        native.config().showFPS = false;
        tolvan::GameView* view = native.createGameView();
        if (!view) {
            fprintf(stderr, "window_frame_bench: no game view\n");
            return 4;
        }
        Gtk::Overlay overlay;
        overlay.add(view->presenter().widget());
        window.add(overlay);
        window.show_all();
        native.initWithViewController(&overlay, {0, 0, double(window.get_allocated_width()),
                                                 double(window.get_allocated_height())});
        native.startGame(entry);

        auto runtimeFps = [] {
            tolvan::RuntimeContext* context = tolvan::Player::getInstance().getContext();
            return context ? double(context->jsFps().fps()) : 0.0;
        };
        runFor(warmup, [] {});
        const int shownBefore = view->presenter().renderedFrames();
        const double cpuBefore = cpuSeconds(), wallBefore = wallSeconds();
        double fpsSum = 0;
        int fpsSamples = 0;
        runFor(seconds, [&] {
            fpsSum += runtimeFps();
            ++fpsSamples;
        });
        const double wall = wallSeconds() - wallBefore;
        const int shown = view->presenter().renderedFrames() - shownBefore;
        printf("window frames_shown %d shown_fps %.1f runtime_fps %.1f cpu_percent %.0f\n", shown,
               double(shown) / wall, fpsSamples ? fpsSum / fpsSamples : 0.0,
               100.0 * (cpuSeconds() - cpuBefore) / wall);
        native.destroy();
        window.remove();
    }
    tolvan::GLPlatform::uninstall();
    return 0;
}
