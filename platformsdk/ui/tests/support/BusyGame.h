#pragma once
// A game that renders all the time, as the app's game view does when a frame takes longer than
// the display's interval: the main loop always has a frame to draw at the redraw priority, and
// work queued below it never runs.

#include <gdk/gdk.h>
#include <glib.h>
#include <glibmm/main.h>

namespace tolvan::test {

class BusyGame {
public:
    BusyGame()
        : frames_(Glib::signal_idle().connect(
              [] {
                  g_usleep(2000);
                  return true;
              },
              GDK_PRIORITY_REDRAW))
    {
    }
    ~BusyGame() { frames_.disconnect(); }
    BusyGame(const BusyGame&) = delete;
    BusyGame& operator=(const BusyGame&) = delete;

private:
    sigc::connection frames_;
};

} // namespace tolvan::test
