#include "platformsdk/ui/NBPromptCard.h"

#include "platformsdk/ui/Page.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>

namespace tolvan {

NBPromptCard::NBPromptCard(Page& page)
    : holder_{[&page](Gtk::Widget& card) { page.showCover(card); },
              [&page] {
                  page.endEditing();
                  page.removeCover();
              }}
{
}

void NBPromptCard::show(const std::string& title, const std::string& placeholder,
                        std::function<void(const std::string&)> confirmed)
{
    title_ = title;
    confirmed_ = std::move(confirmed);
    auto* card = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12));
    card->set_name("NBPromptCard");
    card->get_style_context()->add_class("nb-card");
    card->set_size_request(270, -1);
    auto* heading = Gtk::manage(new Gtk::Label(title));
    heading->get_style_context()->add_class("nb-row-title");
    card->pack_start(*heading, false, false);
    entry_ = Gtk::manage(new Gtk::Entry);
    entry_->set_placeholder_text(placeholder);
    entry_->signal_activate().connect([this] { confirm(); });
    card->pack_start(*entry_, false, false);
    hint_ = Gtk::manage(new Gtk::Label(placeholder));
    hint_->set_use_markup(false);
    hint_->set_halign(Gtk::ALIGN_START);
    hint_->get_style_context()->add_class("nb-prompt-hint");
    card->pack_start(*hint_, false, false);
    auto* buttons = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
    buttons->set_homogeneous(true);
    auto* cancelButton = Gtk::manage(new Gtk::Button("取消"));
    cancelButton->get_style_context()->add_class("destructive-action");
    cancelButton->signal_clicked().connect([this] { cancel(); });
    auto* confirmButton = Gtk::manage(new Gtk::Button("确认"));
    confirmButton->get_style_context()->add_class("suggested-action");
    confirmButton->signal_clicked().connect([this] { confirm(); });
    buttons->pack_start(*cancelButton);
    buttons->pack_start(*confirmButton);
    card->pack_start(*buttons, false, false);
    card->show_all();
    holder_.showCover(*card);
    entry_->grab_focus();
}

std::string NBPromptCard::hint() const
{
    return hint_ ? std::string(hint_->get_text()) : std::string();
}

bool NBPromptCard::isShown() const
{
    return entry_ != nullptr;
}

void NBPromptCard::setText(const std::string& text)
{
    if (entry_) {
        entry_->set_text(text);
    }
}

void NBPromptCard::confirm()
{
    if (!entry_) {
        return;
    }
    std::string text = entry_->get_text();
    auto confirmed = std::move(confirmed_);
    close();
    if (confirmed) {
        confirmed(text);
    }
}

void NBPromptCard::cancel()
{
    close();
}

void NBPromptCard::close()
{
    entry_ = nullptr;
    hint_ = nullptr;
    confirmed_ = nullptr;
    if (holder_.removeCover) {
        holder_.removeCover();
    }
}

} // namespace tolvan
