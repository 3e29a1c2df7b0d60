#pragma once
// The SDK's general web page: one address under a title, with a back button that walks the
// page's history before leaving, an optional button that opens the address in the browser,
// and the box app's task link handed to the box app. Navigation stays on http and https;
// the signed query of the first address never travels to another site as a Referer. A page
// that cannot reach the service shows the SDK's failure view, whose "back" is the page's own.

#include <functional>
#include <memory>
#include <string>

namespace Gtk {
class Widget;
} // namespace Gtk

namespace tolvan {

class NBWebPage {
public:
    static constexpr const char* kLoadStartedLog = "开始加载";

    NBWebPage(std::string name, std::string url);
    ~NBWebPage();
    NBWebPage(const NBWebPage&) = delete;
    NBWebPage& operator=(const NBWebPage&) = delete;

    // Pushed onto a caller's stack: "back" at the start of the history pops the page.
    void setIsShowSuperVc(bool value) { isShowSuperVc_ = value; }
    // Adds the button that opens the address in the browser.
    void setIsShowMore(bool value) { isShowMore_ = value; }
    void setPopHandler(std::function<void()> pop) { pop_ = std::move(pop); }
    // Closes the whole stack the page is the root of (a user-centre tab).
    void setCloseHandler(std::function<void()> close) { close_ = std::move(close); }

    // Builds the bar and loads the address (once).
    void load();
    Gtk::Widget& widget();

    void goBack();
    void goToSafari();

    std::string title() const;
    std::string currentUri() const;
    // The shown document's own title.
    std::string documentTitle() const;
    bool canGoBack() const;
    bool hasMoreButton() const;
    bool isFailureShown() const;

private:
    struct Widgets;

    std::string name_;
    std::string url_;
    bool isShowSuperVc_ = false;
    bool isShowMore_ = false;
    bool loaded_ = false;
    std::function<void()> pop_;
    std::function<void()> close_;
    std::unique_ptr<Widgets> widgets_;
};

} // namespace tolvan
