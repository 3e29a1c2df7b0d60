#include "platformsdk/ui/NavController.h"

#include "platformsdk/ui/NBBundle.h"
#include "platformsdk/ui/NBTheme.h"
#include "platformsdk/ui/Page.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/headerbar.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/stack.h>

namespace tolvan {

struct NavController::Widgets {
    Gtk::Box column{Gtk::ORIENTATION_VERTICAL};
    // A header bar used as an ordinary widget, not as the window's title bar.
    Gtk::HeaderBar bar;
    // The page's title picture (when it names one) left of its title.
    Gtk::Box titleView{Gtk::ORIENTATION_HORIZONTAL, 6};
    Gtk::Image titleImage;
    Gtk::Label title;
    Gtk::Button backButton;
    Gtk::Image backImage;
    Gtk::Box rightHolder;
    Gtk::Stack stack;
};

NavController::NavController() : widgets_(std::make_unique<Widgets>())
{
    NBTheme::install();
    auto& w = *widgets_;
    w.bar.get_style_context()->add_class("nb-nav-bar");
    w.title.get_style_context()->add_class("nb-nav-title");
    w.title.set_use_markup(false);
    w.title.set_ellipsize(Pango::ELLIPSIZE_END);
    w.titleView.pack_start(w.titleImage, false, false);
    w.titleView.pack_start(w.title, false, false);
    w.titleView.show();
    w.title.show();
    w.titleImage.set_no_show_all(true);
    w.bar.set_custom_title(w.titleView);
    w.bar.set_show_close_button(false);
    if (auto image = NBBundle::sdkImageNamed("NB_nav_back.png")) {
        w.backImage.set(image->scale_simple(25, 25, Gdk::INTERP_BILINEAR));
    }
    w.backButton.set_image(w.backImage);
    w.backButton.set_relief(Gtk::RELIEF_NONE);
    w.backButton.get_style_context()->add_class("nb-nav-back");
    w.backButton.set_tooltip_text("返回");
    w.backButton.signal_clicked().connect([this] {
        if (Page* page = top()) {
            page->popAction();
        }
    });
    w.bar.pack_start(w.backButton);
    w.bar.pack_end(w.rightHolder);
    w.stack.set_transition_type(Gtk::STACK_TRANSITION_TYPE_SLIDE_LEFT_RIGHT);
    w.stack.set_transition_duration(250);
    w.stack.set_vexpand(true);
    w.stack.property_transition_running().signal_changed().connect([this] {
        if (!widgets_->stack.get_transition_running()) {
            dropPopped();
        }
    });
    w.column.pack_start(w.bar, false, false);
    w.column.pack_start(w.stack, true, true);
    w.column.show_all();
    w.backButton.set_no_show_all(true);
    w.backButton.hide();
}

NavController::~NavController()
{
    refreshBar(top() ? &top()->rightSlot() : nullptr);
    for (auto& page : pages_) {
        page->nav_ = nullptr;
    }
    popped_.clear();
    pages_.clear();
}

Gtk::Widget& NavController::widget()
{
    return widgets_->column;
}

Page& NavController::push(std::unique_ptr<Page> page)
{
    Gtk::Widget* leaving = top() ? &top()->rightSlot() : nullptr;
    Page& added = *page;
    added.nav_ = this;
    pages_.push_back(std::move(page));
    auto& stack = widgets_->stack;
    stack.add(added.widget());
    added.widget().show();
    stack.set_visible_child(added.widget());
    refreshBar(leaving);
    return added;
}

void NavController::pop()
{
    if (pages_.size() < 2) {
        return;
    }
    std::unique_ptr<Page> leaving = std::move(pages_.back());
    pages_.pop_back();
    refreshBar(&leaving->rightSlot());
    leaving->nav_ = nullptr;
    widgets_->stack.set_visible_child(top()->widget());
    popped_.push_back(std::move(leaving));
    if (!widgets_->stack.get_transition_running()) {
        dropPopped();
    }
}

void NavController::back()
{
    if (pages_.size() > 1) {
        pop();
    } else if (close_) {
        close_();
    }
}

void NavController::dropPopped()
{
    // The page's destructor takes its widget off the stack.
    popped_.clear();
}

void NavController::setBarHidden(bool hidden)
{
    barHidden_ = hidden;
    applyBarHidden(hidden || (top() && top()->hidesBar()));
}

void NavController::setBackAtRoot(bool shown)
{
    backAtRoot_ = shown;
    refreshBar();
}

void NavController::applyBarHidden(bool hidden)
{
    // Kept out of show_all() so that a hidden bar stays hidden when the layer is shown.
    widgets_->bar.set_no_show_all(hidden);
    widgets_->bar.set_visible(!hidden);
}

bool NavController::isBarHidden() const
{
    return !widgets_->bar.get_visible();
}

Page* NavController::top() const
{
    return pages_.empty() ? nullptr : pages_.back().get();
}

std::string NavController::barTitle() const
{
    return widgets_->title.get_text();
}

bool NavController::isBackShown() const
{
    return widgets_->backButton.get_visible();
}

void NavController::pressBack()
{
    widgets_->backButton.clicked();
}

void NavController::refreshBar(Gtk::Widget* leaving)
{
    auto& w = *widgets_;
    if (leaving && leaving->get_parent() == &w.rightHolder) {
        w.rightHolder.remove(*leaving);
    }
    Page* page = top();
    w.title.set_text(page ? page->title() : std::string());
    auto picture = page && !page->titleImage().empty() ? NBBundle::sdkImageNamed(page->titleImage())
                                                        : Glib::RefPtr<Gdk::Pixbuf>();
    w.titleImage.set(picture);
    w.titleImage.set_visible(bool(picture));
    w.backButton.set_visible(pages_.size() > 1 || (backAtRoot_ && page));
    applyBarHidden(barHidden_ || (page && page->hidesBar()));
    if (page && page->rightSlot().get_parent() == nullptr) {
        w.rightHolder.pack_end(page->rightSlot(), false, false);
        page->rightSlot().show();
    }
}

} // namespace tolvan
