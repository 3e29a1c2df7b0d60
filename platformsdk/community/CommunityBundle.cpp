/*
 * Registers the compiled-in resources first, because the style sheet is then loaded from them;
 * over repeated calls, registration and styling each happen once.
 */
#include "platformsdk/community/CommunityBundle.h"

#include "platformsdk/ui/NBBundle.h"
#include "platformsdk/ui/NBTheme.h"

#include <gdkmm/screen.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

extern "C" {
void tolvan_community_register_resource(void);
}

namespace tolvan {

void CommunityBundle::install()
{
    static const bool registered = [] {
        tolvan_community_register_resource();
        return true;
    }();
    (void)registered;
    NBTheme::install();
    // Set only after the provider is added, so a call made before there is a default screen leaves
    // the style to a later call.
    static bool styled = false;
    auto screen = Gdk::Screen::get_default();
    if (styled || !screen) {
        return;
    }
    auto provider = Gtk::CssProvider::create();
    provider->load_from_resource(std::string(NBBundle::kPrefix) + "community.css");
    Gtk::StyleContext::add_provider_for_screen(screen, provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    styled = true;
}

} // namespace tolvan
