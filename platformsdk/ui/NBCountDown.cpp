/*
 * Disables a button and retitles it from a tick that the clock repeats until it answers false. The
 * tick owns the count and both callbacks, and checks a flag cleared by the button's destruction
 * before it touches the button.
 */
#include "platformsdk/ui/NBCountDown.h"

#include <glibmm/main.h>
#include <gtkmm/button.h>

namespace tolvan {
namespace {

NBCountDown::Clock& clock()
{
    static NBCountDown::Clock c;
    return c;
}

} // namespace

void NBCountDown::setClock(Clock c) { clock() = std::move(c); }

void NBCountDown::start(Gtk::Button& button, int seconds, std::function<std::string(int left)> change,
                        std::function<std::string()> finish)
{
    // The count must not outlive the button it titles.
    auto alive = std::make_shared<bool>(true);
    g_object_weak_ref(
        G_OBJECT(button.gobj()),
        [](gpointer data, GObject*) {
            auto* flag = static_cast<std::shared_ptr<bool>*>(data);
            **flag = false;
            // The notification comes once, so it frees the heap copy made for it; the tick holds
            // its own share.
            delete flag;
        },
        new std::shared_ptr<bool>(alive));
    button.set_sensitive(false);
    auto left = std::make_shared<int>(seconds);
    Gtk::Button* target = &button;
    auto tick = [alive, left, target, change = std::move(change), finish = std::move(finish)]() {
        if (!*alive)
            return false;
        // Decrements first: from 3 the titles are change(2), change(1), then finish().
        if (--*left > 0) {
            target->set_label(change(*left));
            return true;
        }
        target->set_label(finish());
        return false;
    };
    if (clock())
        clock()(tick);
    else
        Glib::signal_timeout().connect_seconds(tick, 1);
}

} // namespace tolvan
