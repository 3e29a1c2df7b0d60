#pragma once
// The web payment page: opens an order's payment address in a web view and tells its owner
// when the player comes back, which is when the application's window becomes active again
// (the payment app handed control back) or when the page's back item is used. The page
// never leaves by itself: the owner's callback pops it. Main thread only.

#include "platformsdk/ui/Page.h"

#include <functional>
#include <memory>
#include <string>

namespace tolvan {

class WebPane;

class NBWebPayVC : public Page {
public:
    static constexpr const char* kDestroyedLog = "web销毁了";
    // The time limit of a WeChat payment address.
    static constexpr int kWeChatTimeoutSeconds = 60;

    using Callback = std::function<void(NBWebPayVC& page)>;

    NBWebPayVC();
    ~NBWebPayVC() override;

    void setUrl(const std::string& url) { url_ = url; }
    const std::string& url() const { return url_; }
    // A WeChat web-payment address: loaded with a time limit and the service's Referer.
    void setIsGFWXH5(bool value) { isGFWXH5_ = value; }
    bool isGFWXH5() const { return isGFWXH5_; }
    void setWebViewCallBack(Callback callback) { webViewCallBack_ = std::move(callback); }

    // Calls the owner's callback with this page, when there is one.
    void cancelBtnClick();
    // The back item: the owner decides (cancelBtnClick); without a callback the page stays.
    void popAction() override;

    // Starts the load; the page does it by itself once it stands in a window.
    void loadUrl();
    // The view, made on first use (tests).
    WebPane& webView();
    bool isIndicatorSpinning() const;
    bool isFailureShown() const;

private:
    struct Widgets;
    void viewDidLoad();

    std::string url_;
    bool isGFWXH5_ = false;
    Callback webViewCallBack_;
    std::unique_ptr<Widgets> widgets_;
};

} // namespace tolvan
