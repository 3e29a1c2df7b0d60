#include "tools/testing/GtkTesting.h"

#include <gtkmm.h>

namespace tolvan::test {

bool initGtk()
{
    static bool ready = [] {
        if (!gtk_init_check(nullptr, nullptr))
            return false;
        Gtk::Main::init_gtkmm_internals();
        return true;
    }();
    return ready;
}

} // namespace tolvan::test
