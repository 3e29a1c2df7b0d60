#pragma once
// A row of equal segments of which one is chosen: "pill" segments in a rounded bordered bar
// whose chosen one is filled with the accent colour, or "underline" segments whose chosen one
// takes the accent colour, a larger title and a short bar under it that slides in. A tap on
// the chosen segment does nothing; a tap on another one moves the choice and tells the
// receiver. Titles are plain text. The look comes from the theme's nb-segment classes.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Gtk {
class Widget;
} // namespace Gtk

namespace tolvan {

class SegmentBar {
public:
    enum class Style { Pill, Underline };
    // How long the underline takes to move.
    static constexpr int kSlideMs = 250;

    SegmentBar(const std::vector<std::string>& titles, Style style);
    ~SegmentBar();
    SegmentBar(const SegmentBar&) = delete;
    SegmentBar& operator=(const SegmentBar&) = delete;

    Gtk::Widget& widget();
    void setOnSelect(std::function<void(int index)> onSelect) { onSelect_ = std::move(onSelect); }

    // A tap on the segment, as the pointer gives it.
    void tap(int index);
    // Moves the choice without telling the receiver (the owner moved on its own).
    void select(int index);

    int selected() const { return selected_; }
    int count() const;
    std::string title(int index) const;
    bool isUnderlineShown(int index) const;

private:
    struct Widgets;
    void paint();

    std::unique_ptr<Widgets> widgets_;
    int selected_ = 0;
    std::function<void(int)> onSelect_;
};

} // namespace tolvan
