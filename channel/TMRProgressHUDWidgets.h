#pragma once
// What a progress HUD draws: its widgets in the window's overlay. They come from the toolkit
// (gtk/) where a display can be open, and from nowhere in programs that never open one
// (nodisplay/); the HUD's state lives in TMRProgressHUD either way.

#include "channel/TMRProgressHUD.h"

namespace tolvan {

struct TMRProgressHUD::Widgets {
    // Null when there is no display to draw on.
    static std::unique_ptr<Widgets> make();
    virtual ~Widgets() = default;

    // Shows the HUD's mode, texts, details style and offset.
    virtual void update(const TMRProgressHUD& hud) = 0;
    virtual void setImage(const std::string& bundleImageName) = 0;
    // Puts the widgets over `view` (once) and shows them.
    virtual void show(View* view, bool passThrough) = 0;
    // Hides them, or with `remove` takes them out of `view`.
    virtual void hide(View* view, bool remove) = 0;
    virtual void setPassThrough(View* view, bool passThrough) = 0;
    // Takes them out of `view` when they are in it.
    virtual void detach(View* view) = 0;
    virtual Gtk::Widget* widget() = 0;

protected:
    static double yOffsetOf(const TMRProgressHUD& hud) { return hud.yOffset_; }
};

} // namespace tolvan
