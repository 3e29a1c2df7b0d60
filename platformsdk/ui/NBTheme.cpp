#include "platformsdk/ui/NBTheme.h"

#include "platformsdk/ui/NBBundle.h"

#include <gdkmm/screen.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

namespace tolvan {


void NBTheme::install()
{
    static bool installed = false;
    auto screen = Gdk::Screen::get_default();
    if (installed || !screen) {
        return;
    }
    auto provider = Gtk::CssProvider::create();
    NBBundle::ensureRegistered();
    provider->load_from_resource(std::string(NBBundle::kPrefix) + "theme.css");
    Gtk::StyleContext::add_provider_for_screen(screen, provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    installed = true;
}

} // namespace tolvan
