#pragma once
// The account home, the first tab of the user centre: avatar, nickname, account and
// sub-account, the three balances, coupons, unread messages, phone and real-name status and
// the SDK version, loaded from the service once each time the player sees the page come back
// into view, however often the toolkit maps it meanwhile. From it the player opens the
// ledgers, coupons, sub-accounts, messages, reservations, the box app and help pages, binds or
// unbinds the phone, verifies the real name, resets the password, copies the account,
// switches the floating button and automatic login, and logs out.
// Nothing of the account shows, and no form opens, before a load has succeeded: while the
// first load is out the page says that it waits (its "返回" in reach), and a home whose first
// load failed shows the SDK's failure view until one does. What a load fills in (a badge, the
// service's pictures) moves no row. Main thread only.

#include "platformsdk/ui/Page.h"
#include "platformsdk/ui/RequestHold.h"
#include "platformsdk/ui/ShowingLoad.h"

#include "platform/PlistValue.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace Gtk {
class Button;
class EventBox;
class Image;
class Label;
class Widget;
} // namespace Gtk

namespace tolvan {

class LoadStateView;
class NBLoginWebView;
class NBWebFailureView;
class NBSuBangView;
class NBSuForgetView;
class NBSuJieView;
class NBSuRzView;

class NBSuUserVC : public Page {
public:
    // The setting holding the customer-service chat page's address.
    static constexpr const char* kChatUrlSetting = "PlatformChatUrl";

    NBSuUserVC();
    ~NBSuUserVC() override;

    // The tab bar's logout handling.
    void setLogoutBlock(std::function<void()> block) { logoutBlock_ = std::move(block); }

    // The page's controls.
    void doLogout();
    void goBack();
    void doCopy();
    void doAutoLoginBtnClick();
    void doShowOrHideSuspenBtn();
    void goToOtherVC(int tag);
    void goToCouponVc();
    void goToPtbVc();
    void goToBillVc();
    void goToStarsVc();
    void goToSubNameVC();
    void showBangView();
    void goToRz();
    void showForgetView();
    void goToWebVc();
    // The anti-addiction details, inside the real-name form; their back at the start of
    // their history takes them away again.
    void goToDetailWebVc();
    void popAction() override { goBack(); }

    // The floating-button question: "确定" (true) or "取消".
    bool isAlertShown() const;
    void answerAlert(bool confirmed);

    // What the page shows, by the names of its labels and images ("nickL", "msgNumL", ...).
    std::string text(const std::string& outlet) const;
    bool isShown(const std::string& outlet) const;
    int payPicLeft() const;
    bool isSuspendOn() const { return suspendOn_; }
    bool isAutoLoginOn() const { return autoLoginOn_; }
    bool isBang() const { return isBang_; }
    bool isRz() const { return isRz_; }
    // A load has succeeded: the rows and figures are the service's.
    bool isLoaded() const { return loaded_; }
    // The home could not be loaded and has nothing to show.
    bool isFailureShown() const;
    // The first load is out: the page says it waits.
    bool isWaitShown() const;
    // The forms, made on first use; null before.
    NBSuBangView* bangView() const { return bangView_.get(); }
    NBSuJieView* jieView() const { return jieView_.get(); }
    NBSuRzView* rzView() const { return rzView_.get(); }
    NBSuForgetView* forgetView() const { return forgetView_.get(); }
    // The details standing in the real-name form; null when none is.
    NBLoginWebView* webView() const { return webView_.get(); }

private:
    void initUI();
    void loadData();
    // Loads when ShowingLoad says this showing asks.
    void shown();
    void hidden();
    void setUpUI();
    void loadFailed();
    void hideWait();
    void setIsBang(bool value);
    void setIsRz(bool value);
    void setSwitch(Gtk::Button& button, bool on);
    Gtk::Label& label(const char* outlet, const char* styleClass = nullptr);
    void push(std::unique_ptr<Page> page);
    void closeDetail();

    std::map<std::string, Gtk::Widget*> outlets_;
    Gtk::Image* iconView_ = nullptr;
    Gtk::Image* vipPic_ = nullptr;
    Gtk::Image* payPic_ = nullptr;
    Gtk::Button* suspendStatusBtn_ = nullptr;
    Gtk::Button* autoLoginBtn_ = nullptr;
    Gtk::Widget* alert_ = nullptr;
    PlistValue dic_;
    int payPicLeft_ = 5;
    bool isBang_ = false;
    bool isRz_ = false;
    // One load for each time the player sees the page come back.
    ShowingLoad showing_;
    // Counts drawn frames while the page is out of view; 0 when none is counted.
    unsigned frameWatch_ = 0;
    bool loaded_ = false;
    bool suspendOn_ = true;
    bool autoLoginOn_ = true;
    std::function<void()> logoutBlock_;
    // The copy button, while its toast stands.
    RequestHold copy_;
    std::unique_ptr<NBSuBangView> bangView_;
    std::unique_ptr<NBSuJieView> jieView_;
    std::unique_ptr<NBSuRzView> rzView_;
    std::unique_ptr<NBSuForgetView> forgetView_;
    // Stands in the real-name form's card, so it goes before the form.
    std::unique_ptr<NBLoginWebView> webView_;
    // The wait for the first load, over the account's place.
    std::unique_ptr<LoadStateView> wait_;
    Gtk::EventBox* waitCover_ = nullptr;
    // Holds the page's content (it leaves the page before the page goes).
    std::unique_ptr<NBWebFailureView> failure_;
    std::shared_ptr<NBSuUserVC*> alive_;
};

} // namespace tolvan
