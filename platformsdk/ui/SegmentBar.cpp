#include "platformsdk/ui/SegmentBar.h"

#include "platformsdk/ui/NBTheme.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/revealer.h>

namespace tolvan {

struct SegmentBar::Widgets {
    Gtk::Box root{Gtk::ORIENTATION_HORIZONTAL};
    std::vector<Gtk::Button*> buttons;
    // Underline style: one bar a segment, revealed under the chosen one.
    std::vector<Gtk::Revealer*> underlines;
};

SegmentBar::SegmentBar(const std::vector<std::string>& titles, Style style) : widgets_(std::make_unique<Widgets>())
{
    NBTheme::install();
    auto& w = *widgets_;
    w.root.set_homogeneous(true);
    auto context = w.root.get_style_context();
    context->add_class("nb-segment-bar");
    context->add_class(style == Style::Pill ? "nb-segment-pill" : "nb-segment-underline");
    for (size_t i = 0; i < titles.size(); ++i) {
        auto* button = Gtk::manage(new Gtk::Button(titles[i]));
        if (auto* label = dynamic_cast<Gtk::Label*>(button->get_child())) {
            label->set_use_markup(false);
        }
        button->get_style_context()->add_class("nb-segment");
        button->signal_clicked().connect([this, i] { tap(int(i)); });
        w.buttons.push_back(button);
        if (style == Style::Pill) {
            w.root.pack_start(*button, true, true);
            continue;
        }
        auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
        column->pack_start(*button, true, true);
        auto* revealer = Gtk::manage(new Gtk::Revealer);
        revealer->set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_CROSSFADE);
        revealer->set_transition_duration(kSlideMs);
        auto* bar = Gtk::manage(new Gtk::Box);
        bar->set_size_request(40, 3);
        bar->set_halign(Gtk::ALIGN_CENTER);
        bar->get_style_context()->add_class("nb-segment-indicator");
        revealer->add(*bar);
        revealer->set_halign(Gtk::ALIGN_CENTER);
        column->pack_start(*revealer, false, false);
        w.underlines.push_back(revealer);
        w.root.pack_start(*column, true, true);
    }
    paint();
    w.root.show_all();
}

SegmentBar::~SegmentBar() = default;

Gtk::Widget& SegmentBar::widget()
{
    return widgets_->root;
}

void SegmentBar::tap(int index)
{
    if (index == selected_ || index < 0 || index >= count()) {
        return;
    }
    select(index);
    if (onSelect_) {
        onSelect_(index);
    }
}

void SegmentBar::select(int index)
{
    if (index < 0 || index >= count()) {
        return;
    }
    selected_ = index;
    paint();
}

int SegmentBar::count() const
{
    return int(widgets_->buttons.size());
}

std::string SegmentBar::title(int index) const
{
    return index >= 0 && index < count() ? std::string(widgets_->buttons[size_t(index)]->get_label()) : std::string();
}

bool SegmentBar::isUnderlineShown(int index) const
{
    auto& lines = widgets_->underlines;
    return index >= 0 && size_t(index) < lines.size() && lines[size_t(index)]->get_reveal_child();
}

void SegmentBar::paint()
{
    auto& w = *widgets_;
    for (size_t i = 0; i < w.buttons.size(); ++i) {
        bool chosen = int(i) == selected_;
        auto context = w.buttons[i]->get_style_context();
        if (chosen) {
            context->add_class("nb-segment-selected");
        } else {
            context->remove_class("nb-segment-selected");
        }
        if (i < w.underlines.size()) {
            w.underlines[i]->set_reveal_child(chosen);
        }
    }
}

} // namespace tolvan
