#include "platformsdk/ui/NBTab.h"

#include "platformsdk/ui/NBTheme.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/label.h>

#include <sstream>

namespace tolvan {

struct NBTab::Widgets {
    // The items side by side; the separators are drawn over them once they are drawn, by the
    // strip itself: a widget laid over the buttons would own a window that takes their clicks.
    Gtk::Box root{Gtk::ORIENTATION_HORIZONTAL};
    std::vector<Gtk::Button*> buttons;
    std::vector<Glib::RefPtr<Gtk::CssProvider>> looks;
    Glib::RefPtr<Gtk::CssProvider> border;
};

NBTab::NBTab(double lineWidth, NBColor lineColor)
    : widgets_(std::make_unique<Widgets>()), lineWidth_(lineWidth), lineColor_(lineColor)
{
    NBTheme::install();
    auto& w = *widgets_;
    w.root.set_homogeneous(true);
    w.root.get_style_context()->add_class("nb-tab");
    w.border = Gtk::CssProvider::create();
    std::ostringstream css;
    css << "* { border: " << lineWidth << "px solid " << lineColor.css() << "; }";
    w.border->load_from_data(css.str());
    w.root.get_style_context()->add_provider(w.border, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
    w.root.signal_draw().connect(
        [this](const Cairo::RefPtr<Cairo::Context>& cr) {
            auto& root = widgets_->root;
            double height = root.get_allocated_height();
            cr->set_source_rgba(lineColor_.red, lineColor_.green, lineColor_.blue, lineColor_.alpha);
            for (double x : separatorPositions(root.get_allocated_width(), itemCount(), lineWidth_)) {
                cr->rectangle(x, 0, lineWidth_, height);
            }
            cr->fill();
            return false;
        },
        true);
    w.root.show_all();
}

NBTab::~NBTab() = default;

Gtk::Widget& NBTab::widget()
{
    return widgets_->root;
}

std::vector<double> NBTab::separatorPositions(double width, int count, double lineWidth)
{
    std::vector<double> result;
    if (count < 2) {
        return result;
    }
    double item = width / count;
    for (int i = 0; i + 1 < count; ++i) {
        result.push_back(item * (i + 1) - lineWidth / 2);
    }
    return result;
}

bool NBTab::setItems(const std::vector<std::string>& titles, const Colors& colors, double titleTextSize,
                     int selectItemNumber)
{
    if (titles.empty()) {
        return false;
    }
    auto& w = *widgets_;
    for (auto* button : w.buttons) {
        w.root.remove(*button);
    }
    w.buttons.clear();
    w.looks.clear();
    colors_ = colors;
    for (size_t i = 0; i < titles.size(); ++i) {
        auto* button = Gtk::manage(new Gtk::Button(titles[i]));
        button->get_style_context()->add_class("nb-tab-item");
        if (auto* label = dynamic_cast<Gtk::Label*>(button->get_child())) {
            label->set_use_markup(false);
            auto font = Pango::FontDescription("Sans");
            font.set_absolute_size((titleTextSize > 0 ? titleTextSize : 13) * PANGO_SCALE);
            label->override_font(font);
        }
        auto look = Gtk::CssProvider::create();
        button->get_style_context()->add_provider(look, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
        button->signal_clicked().connect([this, i] {
            setTabStateIndex(int(i));
            if (onSelect_) {
                onSelect_(int(i));
            }
        });
        w.root.pack_start(*button, true, true);
        w.buttons.push_back(button);
        w.looks.push_back(look);
    }
    selected_ = selectItemNumber;
    paint();
    w.root.show_all();
    w.root.queue_draw();
    return true;
}

void NBTab::setTabStateIndex(int index)
{
    selected_ = index;
    paint();
}

int NBTab::itemCount() const
{
    return int(widgets_->buttons.size());
}

void NBTab::clickItem(int index)
{
    if (index >= 0 && index < itemCount()) {
        widgets_->buttons[size_t(index)]->clicked();
    }
}

void NBTab::paint()
{
    auto& w = *widgets_;
    for (size_t i = 0; i < w.looks.size(); ++i) {
        bool selected = int(i) == selected_;
        const NBColor& background = selected ? colors_.selectItem : colors_.normalItem;
        const NBColor& title = selected ? colors_.selectTitle : colors_.normalTitle;
        w.looks[i]->load_from_data("* { background-image: none; background-color: " + background.css() +
                                   "; color: " + title.css() + "; }");
    }
}

} // namespace tolvan
