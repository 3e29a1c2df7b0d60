/*
 * Builds a card of entries and buttons and moves it on and off the host page's cover. Derived
 * forms add their fields in the constructor and later address them by index. Two separate holds
 * keep requests from overlapping, one for the SMS code and one for the submit. Callbacks wrapped
 * by guarded() watch the alive_ token, which dies with the form, so a late answer never reaches a
 * destroyed object.
 */
#include "platformsdk/usercentre/NBSuFormView.h"

#include "platformsdk/core/NBAccountRequests.h"
#include "platformsdk/core/NBValue.h"
#include "platformsdk/ui/NBCountDown.h"
#include "platformsdk/ui/NBToast.h"
#include "platformsdk/ui/Page.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>

namespace tolvan {

// Derived constructors run after this one, so the close button comes first in the button row and
// their own buttons follow it.
NBSuFormView::NBSuFormView(Page& host, const char* name, const char* title)
    : host_(host)
    , root_(std::make_unique<Gtk::Overlay>())
    , card_(Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 10)))
    , alive_(std::make_shared<NBSuFormView*>(this))
{
    root_->add(*card_);
    card_->set_name(name);
    card_->get_style_context()->add_class("nb-card");
    card_->set_size_request(300, -1);
    auto* heading = Gtk::manage(new Gtk::Label(title));
    heading->get_style_context()->add_class("nb-row-title");
    card_->pack_start(*heading, false, false);
    buttons_ = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 10));
    buttons_->set_homogeneous(true);
    // Packed from the end, so the button row stays at the bottom although entries are added to the
    // card afterwards.
    card_->pack_end(*buttons_, false, false);
    addButton("关闭", [this] { doClose(); });
}

// root_ must leave its parent before its unique_ptr destroys it, or the cover would still list it
// as a child. The cover itself is not taken away here; takeDown() does that.
NBSuFormView::~NBSuFormView()
{
    // The card is ours, not the cover's.
    if (auto* parent = root_->get_parent()) {
        static_cast<Gtk::Container*>(parent)->remove(*root_);
    }
}

void NBSuFormView::show()
{
    if (isShown()) {
        return;
    }
    root_->show();
    // show_all stops at the card, so a view laid over it keeps its own visibility.
    card_->show_all();
    host_.showCover(*root_);
}

bool NBSuFormView::isShown() const
{
    // Having a parent is the only record of being shown; show() and takeDown() both rely on it.
    return root_->get_parent() != nullptr;
}

void NBSuFormView::addOverCard(Gtk::Widget& view)
{
    root_->add_overlay(view);
    view.show();
}

void NBSuFormView::removeOverCard(Gtk::Widget& view)
{
    // A view that is not in this overlay is left alone, so removing it twice does no harm.
    if (view.get_parent() == root_.get()) {
        static_cast<Gtk::Container&>(*root_).remove(view);
    }
}

void NBSuFormView::doClose()
{
    takeDown();
}

// Closing lets go of the submit hold even while a request is still out, so the form can be
// submitted when it is next shown. When the form is not on a cover, the fields are still emptied
// but the host's cover is not touched.
void NBSuFormView::takeDown()
{
    // Shown again, it is a fresh form.
    commit_.release();
    for (auto* entry : fields_) {
        entry->set_text("");
    }
    endEditing();
    if (auto* parent = root_->get_parent()) {
        static_cast<Gtk::Container*>(parent)->remove(*root_);
        host_.removeCover();
    }
}

void NBSuFormView::setField(size_t index, const std::string& text)
{
    if (index < fields_.size()) {
        fields_[index]->set_text(text);
    }
}

std::string NBSuFormView::field(size_t index) const
{
    // An index past the last field reads as empty text, just as setField() ignores one.
    return index < fields_.size() ? std::string(fields_[index]->get_text()) : std::string();
}

std::string NBSuFormView::codeButtonTitle() const
{
    return codeButton_ ? std::string(codeButton_->get_label()) : std::string();
}

bool NBSuFormView::isCodeButtonEnabled() const
{
    return codeButton_ && codeButton_->get_sensitive();
}

// The overlay's card owns the entry; fields_ and the returned reference only borrow it. The
// position in fields_ is the index that field() and setField() use.
Gtk::Entry& NBSuFormView::addEntry(const char* placeholder, bool secret)
{
    auto* entry = Gtk::manage(new Gtk::Entry);
    entry->set_placeholder_text(placeholder);
    entry->set_visibility(!secret);
    card_->pack_start(*entry, false, false);
    // The return key moves on to the next field, and ends editing in the last one.
    if (!fields_.empty()) {
        // The former last entry is registered again, now with its successor. With entries A and B
        // the calls are A alone, then A leading to B, then B alone.
        host_.watchEntry(*fields_.back(), entry);
    }
    host_.watchEntry(*entry);
    fields_.push_back(entry);
    return *entry;
}

Gtk::Button& NBSuFormView::addButton(const char* label, std::function<void()> action)
{
    auto* button = Gtk::manage(new Gtk::Button(label));
    button->signal_clicked().connect(std::move(action));
    buttons_->pack_start(*button);
    return *button;
}

void NBSuFormView::addCodeButton(std::function<void()> action)
{
    codeButton_ = Gtk::manage(new Gtk::Button("获取验证码"));
    codeButton_->signal_clicked().connect(std::move(action));
    card_->pack_start(*codeButton_, false, false);
}

// Order matters: the hold is taken only after the check passes, so a failed check leaves the
// button usable without a release. After true, the caller must see to it that each failure
// releases the hold; takeDown() does so on closing.
bool NBSuFormView::startCommit(NBLoginFormChecks::Form form, const NBLoginFormChecks::Input& input)
{
    if (commit_.isHeld()) {
        return false;
    }
    if (auto failure = NBLoginFormChecks::firstFailure(form, input)) {
        toast(*failure);
        return false;
    }
    return commit_.take();
}

// The hold covers just the time until the answer. After a success the insensitive button takes
// over and blocks taps for the 30 seconds of the count-down.
void NBSuFormView::requestCode(const std::string& number, const std::string& name, const char* type)
{
    if (!code_.take()) {
        return;
    }
    // Sent, the count-down keeps the button; failed, it is usable again at once.
    NBAccountRequests::getSdkCodeWithNumber(
        number, name, type, code_.releasing(guarded([this](const NBBaseResponse& reply) {
            toast(NBValue::textValue(reply.mesage));
            // A form may ask for a code without having a code button; it then gets the message and
            // no count-down.
            if (!codeButton_) {
                return;
            }
            Gtk::Button* button = codeButton_;
            button->set_sensitive(false);
            button->set_label("剩余30秒");
            // The label already reads 30 before the count starts. Each later title is built from
            // the seconds left, for example 12 gives "剩余12秒"; at the end the button is enabled and
            // its title becomes "重新获取".
            NBCountDown::start(
                *button, 30, [](int left) { return "剩余" + std::to_string(left) + "秒"; },
                [button] {
                    button->set_sensitive(true);
                    return std::string("重新获取");
                });
        })),
        code_.releasing(guarded([this](const PlistValue& message) {
            toast(NBValue::textValue(message));
            if (codeButton_) {
                codeButton_->set_sensitive(true);
                codeButton_->set_label("获取验证码");
            }
        })));
}

void NBSuFormView::toast(const std::string& message) const
{
    NBToast::showMessage(message);
}

void NBSuFormView::endEditing()
{
    host_.endEditing();
}

} // namespace tolvan
