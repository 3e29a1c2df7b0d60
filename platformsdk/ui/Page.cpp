#include "platformsdk/ui/Page.h"

#include "platformsdk/ui/InputCover.h"
#include "platformsdk/ui/NBBundle.h"
#include "platformsdk/ui/NBTheme.h"
#include "platformsdk/ui/NavController.h"

#include <gtkmm/box.h>
#include <gtkmm/builder.h>
#include <gtkmm/entry.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/window.h>

namespace tolvan {

struct Page::Widgets {
    // The event box sees the clicks no child handled: those are clicks outside any field.
    Gtk::EventBox root;
    Gtk::Overlay overlay;
    Gtk::Widget* content = nullptr;
    Gtk::Widget* hud = nullptr;
    Gtk::Label* hudMessage = nullptr;
    Gtk::Widget* cover = nullptr;
    // The bar's right item; the bar borrows the slot while the page is on top.
    Gtk::Box rightSlot;
    // The load's wait or failure over the content, made on first use.
    Gtk::EventBox* loadCover = nullptr;
    std::unique_ptr<LoadStateView> load;
};

Page::Page() : widgets_(std::make_unique<Widgets>())
{
    NBTheme::install();
    auto& w = *widgets_;
    w.root.set_above_child(false);
    w.root.add_events(Gdk::BUTTON_PRESS_MASK);
    w.root.get_style_context()->add_class("nb-page");
    w.root.signal_button_press_event().connect([this](GdkEventButton*) {
        endEditing();
        return false;
    });
    w.root.add(w.overlay);
    w.root.show_all();
}

Page::~Page()
{
    if (auto* parent = widgets_->root.get_parent()) {
        static_cast<Gtk::Container*>(parent)->remove(widgets_->root);
    }
}

Gtk::Widget& Page::widget()
{
    return widgets_->root;
}

void Page::setContent(Gtk::Widget& content)
{
    auto& w = *widgets_;
    if (w.content) {
        w.overlay.remove();
    }
    w.content = &content;
    w.overlay.add(content);
    content.show();
}

Gtk::Widget* Page::content() const
{
    return widgets_->content;
}

void Page::setTitle(const std::string& title)
{
    title_ = title;
    if (nav_) {
        nav_->refreshBar();
    }
}

void Page::setTitleImage(const std::string& bundleImageName)
{
    titleImage_ = bundleImageName;
    if (nav_) {
        nav_->refreshBar();
    }
}

void Page::setHidesBar(bool hides)
{
    hidesBar_ = hides;
    if (nav_) {
        nav_->refreshBar();
    }
}

void Page::setRightItem(Gtk::Widget* item)
{
    auto& slot = widgets_->rightSlot;
    for (auto* child : slot.get_children()) {
        slot.remove(*child);
    }
    if (item) {
        slot.pack_start(*item, false, false);
        item->show();
    }
    slot.show();
}

Gtk::Widget& Page::rightSlot()
{
    return widgets_->rightSlot;
}

bool Page::hasRightItem() const
{
    return !widgets_->rightSlot.get_children().empty();
}

void Page::showHud(const std::string& message)
{
    auto& w = *widgets_;
    if (!w.hud) {
        auto builder = NBBundle::layout("PageHud");
        if (!builder) {
            return;
        }
        Gtk::EventBox* hud = nullptr;
        builder->get_widget("hud", hud);
        builder->get_widget("message", w.hudMessage);
        // The card takes every click until the request ends; none of them acts.
        hud->add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK);
        hud->signal_button_press_event().connect([](GdkEventButton*) { return true; });
        InputCover::markBackdrop(*hud);
        w.hud = hud;
        w.overlay.add_overlay(*hud);
    }
    w.hudMessage->set_text(message);
    w.hudMessage->set_visible(!message.empty());
    w.hud->show();
}

void Page::hideHud()
{
    if (widgets_->hud) {
        widgets_->hud->hide();
    }
}

bool Page::isHudShown() const
{
    return widgets_->hud && widgets_->hud->get_visible();
}

void Page::showLoadWaiting()
{
    auto& w = *widgets_;
    if (!w.load) {
        w.load = std::make_unique<LoadStateView>();
        // Opaque and taking the clicks: the content beneath is not the service's word.
        w.loadCover = Gtk::manage(new Gtk::EventBox);
        w.loadCover->get_style_context()->add_class("nb-page");
        w.loadCover->add(w.load->widget());
        w.loadCover->set_no_show_all(true);
        w.overlay.add_overlay(*w.loadCover);
        // Below a progress card or a cover standing already.
        w.overlay.reorder_overlay(*w.loadCover, 0);
    }
    w.load->setState(LoadStateView::State::Waiting);
    w.loadCover->show();
}

void Page::showLoadFailure(std::function<void()> retry)
{
    showLoadWaiting();
    auto& w = *widgets_;
    w.load->setOnRetry(std::move(retry));
    w.load->setState(LoadStateView::State::Failed);
}

void Page::hideLoadState()
{
    auto& w = *widgets_;
    if (w.load) {
        w.load->setState(LoadStateView::State::Hidden);
        w.loadCover->hide();
    }
}

LoadStateView::State Page::loadState() const
{
    return widgets_->load ? widgets_->load->state() : LoadStateView::State::Hidden;
}

void Page::showCover(Gtk::Widget& card)
{
    removeCover();
    auto& w = *widgets_;
    auto* cover = InputCover::create("nb-cover");
    // A card is a dialog: until it closes, nothing else of the screen answers (the bar's back,
    // the user centre's tab bar), not only the page it covers.
    InputCover::holdInput(*cover);
    card.set_halign(Gtk::ALIGN_CENTER);
    card.set_valign(Gtk::ALIGN_CENTER);
    cover->add(card);
    cover->show_all();
    w.cover = cover;
    w.overlay.add_overlay(*cover);
}

void Page::removeCover()
{
    auto& w = *widgets_;
    if (w.cover) {
        static_cast<Gtk::Container&>(w.overlay).remove(*w.cover);
        w.cover = nullptr;
    }
}

bool Page::hasCover() const
{
    return widgets_->cover != nullptr;
}

void Page::watchEntry(Gtk::Entry& entry, Gtk::Widget* next)
{
    entry.signal_activate().connect([this, next] {
        if (next) {
            next->grab_focus();
        } else {
            endEditing();
        }
    });
}

void Page::endEditing()
{
    if (auto* window = dynamic_cast<Gtk::Window*>(widgets_->root.get_toplevel())) {
        window->unset_focus();
    }
}

void Page::popAction()
{
    if (nav_) {
        nav_->back();
    }
}

} // namespace tolvan
