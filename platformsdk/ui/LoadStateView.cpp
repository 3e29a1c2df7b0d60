/*
 * Shows a spinner while something loads, a notice with a retry button when it failed, or nothing.
 * setState() switches between the three and keeps the spinner in step. A press on retry moves the
 * view from failed back to waiting and then calls the owner's handler.
 */
#include "platformsdk/ui/LoadStateView.h"

#include "platformsdk/ui/NBTheme.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/spinner.h>

namespace tolvan {

// Held by value, so the widgets belong to the view and not to the boxes they are packed in.
struct LoadStateView::Widgets {
    Gtk::Box root{Gtk::ORIENTATION_VERTICAL, 10};
    Gtk::Box waiting{Gtk::ORIENTATION_VERTICAL, 8};
    Gtk::Spinner spinner;
    Gtk::Label waitingText{kWaitingText};
    Gtk::Box failed{Gtk::ORIENTATION_VERTICAL, 8};
    Gtk::Label failedText{kFailedText};
    Gtk::Label failedHint{kFailedHint};
    Gtk::Button retry{kRetryText};
};

LoadStateView::LoadStateView() : widgets_(std::make_unique<Widgets>())
{
    NBTheme::install();
    auto& w = *widgets_;
    w.root.set_name("LoadStateView");
    w.root.get_style_context()->add_class("nb-load-state");
    w.root.set_halign(Gtk::ALIGN_CENTER);
    w.root.set_valign(Gtk::ALIGN_CENTER);
    // Without markup, a "<" or "&" in a text shows as it is.
    for (Gtk::Label* label : {&w.waitingText, &w.failedText, &w.failedHint}) {
        label->set_use_markup(false);
    }
    w.waitingText.get_style_context()->add_class("nb-row-detail");
    w.failedText.get_style_context()->add_class("nb-row-title");
    w.failedHint.get_style_context()->add_class("nb-row-detail");
    w.spinner.set_size_request(28, 28);
    w.waiting.pack_start(w.spinner, false, false);
    w.waiting.pack_start(w.waitingText, false, false);
    w.retry.set_halign(Gtk::ALIGN_CENTER);
    w.retry.get_style_context()->add_class("nb-load-retry");
    w.retry.signal_clicked().connect([this] { pressRetry(); });
    w.failed.pack_start(w.failedText, false, false);
    w.failed.pack_start(w.failedHint, false, false);
    w.failed.pack_start(w.retry, false, false);
    w.root.pack_start(w.waiting, false, false);
    w.root.pack_start(w.failed, false, false);
    // The contents are shown once here, and later only their boxes are switched. This has to come
    // before set_no_show_all(), after which show_all() on the box would do nothing.
    w.waiting.show_all();
    w.failed.show_all();
    // Its owner's show_all() leaves it as its state says.
    for (Gtk::Widget* part : {static_cast<Gtk::Widget*>(&w.root), static_cast<Gtk::Widget*>(&w.waiting),
                              static_cast<Gtk::Widget*>(&w.failed)}) {
        part->set_no_show_all(true);
        part->hide();
    }
}

LoadStateView::~LoadStateView()
{
    // The root is destroyed with this view, so it first leaves whatever container the owner put it
    // in.
    if (auto* parent = widgets_->root.get_parent()) {
        static_cast<Gtk::Container*>(parent)->remove(widgets_->root);
    }
}

Gtk::Widget& LoadStateView::widget()
{
    return widgets_->root;
}

void LoadStateView::setState(State state)
{
    auto& w = *widgets_;
    state_ = state;
    w.waiting.set_visible(state == State::Waiting);
    w.failed.set_visible(state == State::Failed);
    if (state == State::Waiting) {
        w.spinner.start();
    } else {
        w.spinner.stop();
    }
    w.root.set_visible(state != State::Hidden);
}

void LoadStateView::pressRetry()
{
    // Only the failed state accepts a press: a second click finds the state already waiting and
    // starts no second load.
    if (state_ != State::Failed) {
        return;
    }
    // The state changes before the handler runs, so a handler that fails at once and sets Failed
    // is not overwritten by Waiting.
    setState(State::Waiting);
    if (retry_) {
        retry_();
    }
}

} // namespace tolvan
