#pragma once
// The user centre's root: five tabs ("我的", "福利", "任务", "攻略", "客服"), each its own
// navigation stack, over a tab bar at the bottom. The task and customer-service tabs are the
// platform's web pages under signed or plain queries; welfare and guides come from the page
// openers. "Back" at the root of a tab closes the user centre and brings the floating button
// back unless the player hid it; a logout from the account home closes it for good (the
// floating button's logout handling runs once, and the button stays hidden). Main thread only.

#include "platformsdk/ui/UserCentreLayer.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Gtk {
class Widget;
} // namespace Gtk

namespace tolvan {

class NavController;
class NBSuUserVC;
class ShareVale;

class NBSuTabBarVC : public UserCentreLayer::Root {
public:
    static constexpr int kTabCount = 5;
    static constexpr const char* kTaskPath = "Agreement/rw";
    static constexpr const char* kServicePath = "sdkservicesdk/sdk_kefu_index";

    explicit NBSuTabBarVC(UserCentreLayer::RootHandlers handlers);
    ~NBSuTabBarVC() override;

    // Makes the tab bar the user centre's root.
    static void install();

    Gtk::Widget& widget() override;

    // The signed task page: username, device, imel, gameid, logintime and the MD5 sign of
    // "username=…&appkey=…&logintime=…", each value percent-encoded.
    static std::string taskUrl(ShareVale& share, const std::string& signKey, int64_t loginTime);
    static std::string serviceUrl(ShareVale& share);

    std::string tabTitle(int index) const;
    int selectedIndex() const { return selected_; }
    // A tap on a tab; a tab without a page does nothing.
    void selectTab(int index);
    NavController* navigation(int index) const;
    NBSuUserVC* home() const { return home_; }

    // The account home's logout: closes the user centre for good.
    void logout();
    // A close asked of the tab bar itself: dropped unless a logout asked for it.
    void dismiss();
    bool isShouldDismiss() const { return isShouldDismiss_; }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    UserCentreLayer::RootHandlers handlers_;
    NBSuUserVC* home_ = nullptr;
    int selected_ = 0;
    bool isShouldDismiss_ = false;
};

} // namespace tolvan
