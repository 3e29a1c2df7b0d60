#include "platformsdk/ui/TZMImageTitleBtn.h"

#include <gdkmm/pixbuf.h>
#include <gtkmm/box.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

namespace tolvan {

TZMImageTitleBtn::TZMImageTitleBtn(const std::string& title)
{
    auto* face = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, kSpace));
    face->set_halign(Gtk::ALIGN_CENTER);
    face->set_valign(Gtk::ALIGN_CENTER);
    image_ = Gtk::manage(new Gtk::Image);
    title_ = Gtk::manage(new Gtk::Label);
    title_->set_use_markup(false);
    title_->set_text(title);
    face->pack_start(*image_, false, false);
    face->pack_start(*title_, false, false);
    add(*face);
    face->show_all();
}

void TZMImageTitleBtn::setImage(const Glib::RefPtr<Gdk::Pixbuf>& image)
{
    if (image) {
        image_->set(image);
    } else {
        image_->clear();
    }
}

std::string TZMImageTitleBtn::title() const
{
    return title_->get_text();
}

} // namespace tolvan
