#include "platformsdk/ui/NBShowLabel.h"

#include "platformsdk/ui/NBTextMetrics.h"

#include <gtkmm/label.h>

#include <cmath>

namespace tolvan {

NBShowLabel::NBShowLabel(double fontSize) : label_(std::make_unique<Gtk::Label>()), fontSize_(fontSize)
{
    label_->set_use_markup(false);
    label_->set_xalign(0);
    label_->set_lines(1);
    label_->set_ellipsize(Pango::ELLIPSIZE_END);
    auto font = Pango::FontDescription("Sans");
    font.set_absolute_size(fontSize_ * PANGO_SCALE);
    label_->override_font(font);
}

NBShowLabel::~NBShowLabel() = default;

Gtk::Label& NBShowLabel::widget()
{
    return *label_;
}

void NBShowLabel::setText(const std::string& text)
{
    label_->set_text(text);
    height_ = NBTextMetrics::heightWithText(text, w_, fontSize_);
    lineHeight_ = NBTextMetrics::lineHeight(fontSize_);
    // One line is shown; the owner opens the block up to maxHeight when it likes.
    label_->set_size_request(w_ > 0 ? int(w_) : -1, int(std::ceil(lineHeight_)));
    maxHeight_ = int(std::ceil(height_));
    rows_ = lineHeight_ > 0 ? int(height_ / lineHeight_) : 0;
}

} // namespace tolvan
