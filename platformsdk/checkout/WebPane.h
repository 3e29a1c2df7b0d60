#pragma once
// A bare web view for the payment screens: loads one address (with extra request headers
// and a time limit of its own when asked), lets a hook take over navigations to addresses that
// are not pages (a payment return scheme), and refuses every other address outside http and
// https. A page or a form's post that cannot reach the service, or gets no answer in time,
// ends in the SDK's failure view with a way back.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Gtk {
class Widget;
} // namespace Gtk

namespace tolvan {

class WebPane {
public:
    static constexpr const char* kLoadStartedLog = "开始加载";
    // The first line of the failure view over a payment page.
    static constexpr const char* kLoadFailedText = "支付页面加载失败";

    struct Request {
        std::string url;
        std::vector<std::pair<std::string, std::string>> headers;
        // Zero: the usual limit of an SDK web page.
        std::chrono::milliseconds timeout{0};
    };
    // Answers true when it took the address itself; the view then does not load it.
    using NavigationHook = std::function<bool(const std::string& url)>;
    enum class LoadState { Idle, Loading, Finished, Failed };

    WebPane();
    ~WebPane();
    WebPane(const WebPane&) = delete;
    WebPane& operator=(const WebPane&) = delete;

    Gtk::Widget& widget();
    void setNavigationHook(NavigationHook hook) { hook_ = std::move(hook); }
    // Runs when a load finishes or fails.
    void setLoadHandler(std::function<void(LoadState)> handler) { loadHandler_ = std::move(handler); }
    // The failure view's way back when no page is left under it.
    void setFailureBackHandler(std::function<void()> back);
    bool isFailureShown() const;

    // False when the address is refused (not http or https).
    bool load(const Request& request);
    LoadState loadState() const { return state_; }
    std::string currentUri() const;
    // Runs a script in the shown page (tests press the page's buttons this way).
    void runJavaScript(const std::string& script);

private:
    struct Widgets;
    friend struct WebPaneSignals;
    void setState(LoadState state);

    std::unique_ptr<Widgets> widgets_;
    NavigationHook hook_;
    std::function<void(LoadState)> loadHandler_;
    LoadState state_ = LoadState::Idle;
};

} // namespace tolvan
