#pragma once
// The login window's in-window web page: a card laid over the login card (or a form on it)
// with a title, a back button and, when asked, a button that opens the address in the
// browser. It shows the agreements the forms link to and the anti-addiction details of the
// real-name form. "Back" walks the page's history, then takes the card away. Main thread only.

#include <functional>
#include <memory>
#include <string>

namespace Gtk {
class Widget;
} // namespace Gtk

namespace tolvan {

class NBWebPage;

class NBLoginWebView {
public:
    NBLoginWebView(const std::string& name, const std::string& url, bool isShowMore);
    ~NBLoginWebView();
    NBLoginWebView(const NBLoginWebView&) = delete;
    NBLoginWebView& operator=(const NBLoginWebView&) = delete;

    // The card, to lay over the login card.
    Gtk::Widget& widget();
    // What taking the card away does (its holder removes and drops it).
    void setCloseHandler(std::function<void()> close);

    const std::string& name() const { return name_; }
    const std::string& url() const { return url_; }
    NBWebPage& web() { return *web_; }

private:
    struct Widgets;
    std::string name_;
    std::string url_;
    std::unique_ptr<NBWebPage> web_;
    std::unique_ptr<Widgets> widgets_;
};

} // namespace tolvan
