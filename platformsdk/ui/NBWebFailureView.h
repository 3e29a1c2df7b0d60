#pragma once
// What every SDK web page shows when its page cannot be had: the SDK's words in the page's
// place and a button back, instead of the engine's English error page that names the address
// (or of nothing at all). It watches the web view it covers: a load that cannot reach the
// service, gets no answer within the time limit, or is answered with an HTTP error status
// (4xx, 5xx: the server's own error text is no page for the player) brings it up; the next
// load takes it away. A page whose load failed loads again when it is shown again, so a tab
// the player comes back to once the service is back shows its page. A native page that loads
// its figures from the service (the account home) stands under it the same way; its owner
// says when its load failed and when one came. Main thread only.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace Gtk {
class Widget;
} // namespace Gtk

namespace tolvan {

class NBWebFailureView {
public:
    static constexpr const char* kLoadFailedLog = "加载失败";
    static constexpr const char* kLoadFailedText = "加载失败";
    static constexpr const char* kLoadFailedHint = "请检查网络后返回重试";
    static constexpr const char* kBackText = "返回";
    // How long a page may keep the player waiting for its first answer: the platform's usual
    // time limit of a request, and the one the WeChat payment address is loaded with.
    static constexpr std::chrono::seconds kTimeLimit{60};

    // `content` must have no parent; widget() holds it from now on and stands in its place.
    // A WebKit view is watched; any other content is covered when its owner calls show().
    // `text` is the first line of the failure.
    explicit NBWebFailureView(Gtk::Widget& content, std::string text = kLoadFailedText);
    ~NBWebFailureView();
    NBWebFailureView(const NBWebFailureView&) = delete;
    NBWebFailureView& operator=(const NBWebFailureView&) = delete;

    Gtk::Widget& widget();

    // The way back from a page that never came: what the page's own back does. When the failed
    // load left an earlier page under the view, "back" just uncovers that page.
    void setBackHandler(std::function<void()> back) { back_ = std::move(back); }
    // Told once the view is up (after the failure was logged).
    void setFailHandler(std::function<void()> failed) { failed_ = std::move(failed); }
    // Zero: no limit.
    void setTimeLimit(std::chrono::milliseconds limit) { timeLimit_ = limit; }
    // Whether a page that failed loads again when it is shown again; off where a load may
    // have been a form's post.
    void setReloadWhenShown(bool value) { reloadWhenShown_ = value; }

    // Covers the content with the failure (logged, and told to the fail handler), and takes it
    // away; a watched web view does both itself.
    void show();
    void hide();
    bool isShown() const;
    // The failure's lines and button (tests look inside).
    Gtk::Widget& card();

private:
    struct Widgets;
    friend struct NBWebFailureSignals;
    void loadStarted();
    void back();
    void shownAgain();

    std::unique_ptr<Widgets> widgets_;
    std::function<void()> back_;
    std::function<void()> failed_;
    std::chrono::milliseconds timeLimit_ = kTimeLimit;
    bool reloadWhenShown_ = true;
    // A page was shown before the failure and is still under the view.
    bool pageUnder_ = false;
    std::string failedUri_;
};

} // namespace tolvan
