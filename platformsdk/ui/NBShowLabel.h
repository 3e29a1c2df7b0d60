#pragma once
// A label that measures its text: it shows one line, and tells its owner how many lines
// (`rows`) and how much height (`maxHeight`) the whole text needs at the width `w`, so that a
// text block can be sized to open up. The owner sets `w` before the text. Text is plain text.

#include <memory>
#include <string>

namespace Gtk {
class Label;
} // namespace Gtk

namespace tolvan {

class NBShowLabel {
public:
    explicit NBShowLabel(double fontSize = 15);
    ~NBShowLabel();
    NBShowLabel(const NBShowLabel&) = delete;
    NBShowLabel& operator=(const NBShowLabel&) = delete;

    Gtk::Label& widget();

    void setW(double w) { w_ = w; }
    double w() const { return w_; }
    void setText(const std::string& text);

    // The measured height of the last text at `w`.
    double height() const { return height_; }
    // Whole lines the text needs at `w`.
    int rows() const { return rows_; }
    // The height the whole text needs at `w`, rounded up.
    int maxHeight() const { return maxHeight_; }
    // The height the label shows: one line.
    double shownHeight() const { return lineHeight_; }

private:
    std::unique_ptr<Gtk::Label> label_;
    double fontSize_;
    double w_ = 0;
    double height_ = 0;
    double lineHeight_ = 0;
    int rows_ = 0;
    int maxHeight_ = 0;
};

} // namespace tolvan
