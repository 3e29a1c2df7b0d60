#pragma once
// A button that puts its image above its title, 5 points apart, both centred (the user
// centre's tab items). Titles are plain text.

#include <gtkmm/button.h>

namespace Gdk {
class Pixbuf;
} // namespace Gdk

namespace Gtk {
class Image;
class Label;
} // namespace Gtk

namespace tolvan {

class TZMImageTitleBtn : public Gtk::Button {
public:
    static constexpr int kSpace = 5;

    explicit TZMImageTitleBtn(const std::string& title);

    void setImage(const Glib::RefPtr<Gdk::Pixbuf>& image);
    std::string title() const;
    Gtk::Image& imageView() { return *image_; }
    Gtk::Label& titleLabel() { return *title_; }

private:
    Gtk::Image* image_ = nullptr;
    Gtk::Label* title_ = nullptr;
};

} // namespace tolvan
