#pragma once
// A card asking for one line of text: a title, a field with a placeholder, "取消" and "确认".
// It stands on its page's dimmed cover; either button takes the cover away, and "确认" then
// hands the typed text on unchanged. The page keeps the card; main thread only.

#include <functional>
#include <string>

namespace Gtk {
class Entry;
} // namespace Gtk

namespace tolvan {

class Page;

class NBPromptCard {
public:
    explicit NBPromptCard(Page& page) : page_(page) {}
    NBPromptCard(const NBPromptCard&) = delete;
    NBPromptCard& operator=(const NBPromptCard&) = delete;

    // Shows an empty field; a card still up is replaced.
    void show(const std::string& title, const std::string& placeholder,
              std::function<void(const std::string& text)> confirmed);
    bool isShown() const;
    std::string title() const { return title_; }

    // The card's controls, as the player uses them.
    void setText(const std::string& text);
    void confirm();
    void cancel();

private:
    void close();

    Page& page_;
    Gtk::Entry* entry_ = nullptr;
    std::string title_;
    std::function<void(const std::string&)> confirmed_;
};

} // namespace tolvan
