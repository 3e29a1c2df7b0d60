#include "platformsdk/ui/NBTheme.h"

#include <gdkmm/screen.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

namespace tolvan {

namespace {

const char* const kTheme = R"css(
.nb-toast { background-color: rgba(0,0,0,1); border-radius: 5px; }
.nb-toast label { color: #ffffff; font-weight: bold; font-size: 16px; }
.nb-list-footer { color: #999999; padding: 12px; }
.nb-helper-button { background-color: rgba(255,140,0,1); border-radius: 30px; }
.nb-game-over { background-color: rgba(0,0,0,0.2); }
.nb-game-over-card { background-color: #ffffff; border-radius: 8px; }
.nb-game-over-title { color: #000000; font-size: 18px; }
.nb-game-over-message { color: #ff0000; font-size: 16px; }
)css";

} // namespace

void NBTheme::install()
{
    static bool installed = false;
    auto screen = Gdk::Screen::get_default();
    if (installed || !screen) {
        return;
    }
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(kTheme);
    Gtk::StyleContext::add_provider_for_screen(screen, provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    installed = true;
}

} // namespace tolvan
