#pragma once
// A card asking for one line of text: a title, a field with a placeholder, the same hint as a
// line of its own under the field (a focused field hides its placeholder), "取消" and "确认".
// It stands on its page's dimmed cover (or its holder's); either button takes the cover away,
// and "确认" then hands the typed text on unchanged. The holder keeps the card; main thread
// only.

#include <functional>
#include <string>

namespace Gtk {
class Entry;
class Label;
class Widget;
} // namespace Gtk

namespace tolvan {

class Page;

class NBPromptCard {
public:
    // Where the card stands: shown on a cover, the cover taken away.
    struct Holder {
        std::function<void(Gtk::Widget& card)> showCover;
        std::function<void()> removeCover;
    };
    explicit NBPromptCard(Page& page);
    explicit NBPromptCard(Holder holder) : holder_(std::move(holder)) {}
    NBPromptCard(const NBPromptCard&) = delete;
    NBPromptCard& operator=(const NBPromptCard&) = delete;

    // Shows an empty field; a card still up is replaced.
    void show(const std::string& title, const std::string& placeholder,
              std::function<void(const std::string& text)> confirmed);
    bool isShown() const;
    std::string title() const { return title_; }
    // The hint line under the field.
    std::string hint() const;

    // The card's controls, as the player uses them.
    void setText(const std::string& text);
    void confirm();
    void cancel();

private:
    void close();

    Holder holder_;
    Gtk::Entry* entry_ = nullptr;
    Gtk::Label* hint_ = nullptr;
    std::string title_;
    std::function<void(const std::string&)> confirmed_;
};

} // namespace tolvan
