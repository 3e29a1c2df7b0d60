/*
 * Puts the game's widget at the base of an overlay it owns; the game view is borrowed and must
 * outlive it.
 */
#include "app/ViewController.h"

#include "platform/GLPresenterView.h"
#include "runtime/bootstrap/GameView.h"

#include <gtkmm/overlay.h>

namespace tolvan {

ViewController::ViewController(GameView& view) : gameView_(view), overlay_(std::make_unique<Gtk::Overlay>())
{
    Gtk::Widget& game = view.presenter().widget();
    game.set_hexpand(true);
    game.set_vexpand(true);
    overlay_->add(game);
}

ViewController::~ViewController()
{
    Gtk::Widget& game = gameView_.presenter().widget();
    // A widget already moved to another parent is left there.
    if (game.get_parent() == overlay_.get())
        overlay_->remove();
}

} // namespace tolvan
