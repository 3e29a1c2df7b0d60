#include "platformsdk/ui/NBScreenHost.h"

#include "platform/UrlLauncher.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/ui/LayerHost.h"
#include "platformsdk/ui/NBAccountSession.h"
#include "platformsdk/ui/NBHelperButton.h"
#include "platformsdk/ui/NBUrlOpener.h"
#include "platformsdk/ui/UserCentreLayer.h"

namespace tolvan {

NBScreenHost::NBScreenHost(Gtk::Overlay& overlay) : host_(std::make_unique<LayerHost>(overlay))
{
    LayerHost::setCurrent(host_.get());
    // The desktop answers whether a handler took the address: without the box app, the
    // rebate and hand-over links fall back to its download page.
    NBUrlOpener::setLauncher([](const std::string& url) { return UrlLauncher::open(url); });
}

NBScreenHost::~NBScreenHost()
{
    UserCentreLayer::dismiss();
    NBHelperButton::destroyShared();
    NBUrlOpener::setHandler({});
    if (LayerHost::current() == host_.get()) {
        LayerHost::setCurrent(nullptr);
    }
}

void NBScreenHost::loginSucceeded(FailedBlock failed)
{
    // What belonged to another account goes before anything of this one shows.
    NBAccountSession::loggedIn();
    NBHelperButton* button = NBHelperButton::shared();
    if (!button) {
        return;
    }
    button->accountChanged();
    button->setOpenUserCentre([](std::function<void()> onLogout) {
        if (LayerHost* host = LayerHost::current()) {
            UserCentreLayer::present(*host, std::move(onLogout));
        }
    });
    if (!ShareVale::sharedInstance().isHideSuspend()) {
        NBHelperButton::show();
    }
    button->setFailedBlock(std::move(failed));
    button->startTimer();
}

void NBScreenHost::loggedOut()
{
    // Every screen of the account goes (its checkouts too) before the login window shows.
    NBAccountSession::loggedOut();
    UserCentreLayer::dismiss();
    if (NBHelperButton* button = NBHelperButton::shared()) {
        button->logout();
    }
}

} // namespace tolvan
