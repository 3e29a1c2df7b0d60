#include "platformsdk/usercentre/NBSuTabBarVC.h"

#include "base/PercentEncoding.h"
#include "base/RuntimeLog.h"
#include "platform/AdvertisingIdentifier.h"
#include "platform/BuildSettings.h"
#include "platformsdk/core/NBEndpointTable.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/ui/NBBundle.h"
#include "platformsdk/ui/NBHelperButton.h"
#include "platformsdk/ui/NBText.h"
#include "platformsdk/ui/NBWebArguments.h"
#include "platformsdk/ui/NavController.h"
#include "platformsdk/ui/Page.h"
#include "platformsdk/ui/TZMImageTitleBtn.h"
#include "platformsdk/usercentre/NBSuPageOpeners.h"
#include "platformsdk/usercentre/NBSuUserVC.h"
#include "platformsdk/ui/NBSuWebPage.h"

#include <gdkmm/pixbuf.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/stack.h>

#include <array>
#include <chrono>

namespace tolvan {
namespace {

struct Tab {
    const char* title;
    const char* image;
};

constexpr std::array<Tab, NBSuTabBarVC::kTabCount> kTabs = {{
    {"我的", "nb_tabbar_one"},
    {"福利", "nb_tabbar_two"},
    {"任务", "nb_tabbar_three"},
    {"攻略", "nb_tabbar_four"},
    {"客服", "nb_tabbar_five"},
}};

std::string encoded(const std::optional<std::string>& value)
{
    return percentEncode(value.value_or(""), PercentKeep::Unreserved);
}

Glib::RefPtr<Gdk::Pixbuf> tabImage(const char* name, bool selected)
{
    auto image = NBBundle::sdkImageNamed(std::string(name) + (selected ? "1" : "0"));
    return image ? image->scale_simple(25, 25, Gdk::INTERP_BILINEAR) : image;
}

} // namespace

struct NBSuTabBarVC::Impl {
    Gtk::Box root{Gtk::ORIENTATION_VERTICAL};
    Gtk::Stack stack;
    Gtk::Box bar{Gtk::ORIENTATION_HORIZONTAL};
    std::array<std::unique_ptr<NavController>, kTabCount> navs;
    std::array<TZMImageTitleBtn*, kTabCount> buttons{};
};

NBSuTabBarVC::NBSuTabBarVC(UserCentreLayer::RootHandlers handlers)
    : impl_(std::make_unique<Impl>())
    , handlers_(std::move(handlers))
{
    auto& d = *impl_;
    d.root.set_name("NBSuTabBarVC");
    d.root.get_style_context()->add_class("nb-su-tabbar-root");
    d.stack.set_vexpand(true);
    d.bar.set_homogeneous(true);
    d.bar.get_style_context()->add_class("nb-su-tabbar");
    d.root.pack_start(d.stack, true, true);
    d.root.pack_start(d.bar, false, false);

    ShareVale& share = ShareVale::sharedInstance();
    auto now = std::chrono::system_clock::now().time_since_epoch();
    int64_t loginTime = std::chrono::duration_cast<std::chrono::seconds>(now).count();
    auto closeAndShowButton = [close = handlers_.close] {
        if (close) {
            close();
        }
        if (!ShareVale::sharedInstance().isHideSuspend()) {
            NBHelperButton::show();
        }
    };

    for (int i = 0; i < kTabCount; ++i) {
        std::unique_ptr<Page> page;
        switch (i) {
        case 0: {
            auto home = std::make_unique<NBSuUserVC>();
            home->setLogoutBlock([this] { logout(); });
            home_ = home.get();
            page = std::move(home);
            break;
        }
        case 1: {
            NBSuPageOpeners::Arguments arguments;
            arguments.selectTab = [this](int tab) { selectTab(tab); };
            page = NBSuPageOpeners::open(NBSuPageOpeners::Destination::Welfare, arguments);
            break;
        }
        case 2:
        case 4: {
            std::string url = i == 2 ? taskUrl(share, BuildSettings::get(NBWebArguments::kSignKeySetting), loginTime)
                                     : serviceUrl(share);
            auto web = std::make_unique<NBSuWebPage>(kTabs[size_t(i)].title, url, NBSuWebPage::Placement::TabRoot);
            // The web page brings the floating button back itself.
            web->setCloseHandler(handlers_.close);
            page = std::move(web);
            break;
        }
        case 3:
            page = NBSuPageOpeners::open(NBSuPageOpeners::Destination::Strategy);
            break;
        }
        auto* button = Gtk::manage(new TZMImageTitleBtn(kTabs[size_t(i)].title));
        button->set_relief(Gtk::RELIEF_NONE);
        button->get_style_context()->add_class("nb-su-tab-item");
        button->setImage(tabImage(kTabs[size_t(i)].image, false));
        button->signal_clicked().connect([this, i] { selectTab(i); });
        d.bar.pack_start(*button);
        d.buttons[size_t(i)] = button;
        if (!page) {
            continue;
        }
        auto nav = std::make_unique<NavController>();
        nav->setCloseHandler(closeAndShowButton);
        // Every tab has a way out: "back" at its root closes the user centre.
        nav->setBackAtRoot(true);
        nav->push(std::move(page));
        d.stack.add(nav->widget(), std::to_string(i));
        d.navs[size_t(i)] = std::move(nav);
    }
    d.root.show_all();
    selected_ = -1;
    selectTab(0);
}

NBSuTabBarVC::~NBSuTabBarVC()
{
    // The stacks leave the tab bar before they go.
    for (auto& nav : impl_->navs) {
        if (nav) {
            impl_->stack.remove(nav->widget());
        }
    }
}

void NBSuTabBarVC::install()
{
    UserCentreLayer::setRootFactory([](UserCentreLayer::RootHandlers handlers) -> std::unique_ptr<UserCentreLayer::Root> {
        return std::make_unique<NBSuTabBarVC>(std::move(handlers));
    });
}

Gtk::Widget& NBSuTabBarVC::widget()
{
    return impl_->root;
}

std::string NBSuTabBarVC::taskUrl(ShareVale& share, const std::string& signKey, int64_t loginTime)
{
    std::string userName = share.userName().value_or("");
    std::string time = std::to_string(loginTime);
    // The sign covers the values as they are; only the address carries them encoded.
    std::string sign = NBText::md5String("username=" + userName + "&appkey=" + signKey + "&logintime=" + time);
    return NBEndpointTable::baseUrl() + kTaskPath + "?username=" + encoded(userName) + "&device=ios&imel=" +
           encoded(AdvertisingIdentifier::uuidString()) + "&gameid=" + encoded(share.gameID()) +
           "&logintime=" + time + "&sign=" + sign;
}

std::string NBSuTabBarVC::serviceUrl(ShareVale& share)
{
    return NBEndpointTable::baseUrl() + kServicePath + "?username=" + encoded(share.userName()) +
           "&type=ios&cpsId=" + encoded(share.chanelid()) + "&appid=" + encoded(share.appID());
}

std::string NBSuTabBarVC::tabTitle(int index) const
{
    return index >= 0 && index < kTabCount ? kTabs[size_t(index)].title : "";
}

void NBSuTabBarVC::selectTab(int index)
{
    if (index < 0 || index >= kTabCount || index == selected_) {
        return;
    }
    auto& d = *impl_;
    if (!d.navs[size_t(index)]) {
        runtimeLog(LogLevel::Warning, "user centre: the tab %s has no page", kTabs[size_t(index)].title);
        return;
    }
    if (selected_ >= 0) {
        d.buttons[size_t(selected_)]->get_style_context()->remove_class("selected");
        d.buttons[size_t(selected_)]->setImage(tabImage(kTabs[size_t(selected_)].image, false));
    }
    selected_ = index;
    d.buttons[size_t(index)]->get_style_context()->add_class("selected");
    d.buttons[size_t(index)]->setImage(tabImage(kTabs[size_t(index)].image, true));
    d.stack.set_visible_child(std::to_string(index));
}

NavController* NBSuTabBarVC::navigation(int index) const
{
    return index >= 0 && index < kTabCount ? impl_->navs[size_t(index)].get() : nullptr;
}

void NBSuTabBarVC::logout()
{
    // Once: the layer goes on the next turn of the main loop.
    if (isShouldDismiss_) {
        return;
    }
    isShouldDismiss_ = true;
    if (handlers_.logout) {
        handlers_.logout();
    }
    // The floating button stays hidden on this road.
    dismiss();
}

void NBSuTabBarVC::dismiss()
{
    if (!isShouldDismiss_) {
        return;
    }
    if (handlers_.close) {
        handlers_.close();
    }
}

} // namespace tolvan
