#include "platformsdk/ui/UserCentreLayer.h"

#include "platform/MainThread.h"
#include "platformsdk/core/NBEndpointTable.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/ui/LayerHost.h"
#include "platformsdk/ui/NBWebArguments.h"
#include "platformsdk/ui/NBWebPage.h"
#include "platformsdk/ui/NavController.h"
#include "platformsdk/ui/Page.h"

#include <gtkmm/revealer.h>

#include <memory>

namespace tolvan {

namespace {

struct Presented {
    LayerHost* host = nullptr;
    Gtk::Revealer* revealer = nullptr;
    std::unique_ptr<NBWebPage> web;
    std::unique_ptr<NavController> nav;
    std::unique_ptr<UserCentreLayer::Root> root;
};

std::unique_ptr<Presented>& presented()
{
    static std::unique_ptr<Presented> current;
    return current;
}

UserCentreLayer::RootFactory& rootFactory()
{
    static UserCentreLayer::RootFactory factory;
    return factory;
}

// Closing goes through the main loop: the page's own back handler is still running.
void dismissLater()
{
    MainThread::post([] { UserCentreLayer::dismiss(); });
}

// The root without a factory: a stack over the signed task page.
Gtk::Widget& taskPageRoot(Presented& state)
{
    state.web = std::make_unique<NBWebPage>("任务", UserCentreLayer::taskPageUrl());
    // The page draws its own bar (title, back, browser button); the stack's bar stays hidden.
    state.nav = std::make_unique<NavController>();
    state.nav->setBarHidden(true);
    auto root = std::make_unique<Page>();
    root->setTitle("任务");
    state.web->load();
    root->setContent(state.web->widget());
    state.nav->push(std::move(root));
    state.web->setCloseHandler(dismissLater);
    state.nav->setCloseHandler([] { UserCentreLayer::dismiss(); });
    return state.nav->widget();
}

} // namespace

void UserCentreLayer::setRootFactory(RootFactory factory)
{
    rootFactory() = std::move(factory);
}

std::string UserCentreLayer::taskPageUrl()
{
    return NBEndpointTable::baseUrl() + kTaskPath + NBWebArguments::getWebViewURLArgument(ShareVale::sharedInstance());
}

void UserCentreLayer::present(LayerHost& host, std::function<void()> onLogout)
{
    if (presented()) {
        return;
    }
    auto state = std::make_unique<Presented>();
    state->host = &host;
    if (rootFactory()) {
        state->root = rootFactory()({dismissLater, std::move(onLogout)});
    }
    Gtk::Widget& content = state->root ? state->root->widget() : taskPageRoot(*state);

    auto* revealer = Gtk::manage(new Gtk::Revealer);
    revealer->set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_UP);
    revealer->set_transition_duration(kSlideMs);
    revealer->set_valign(Gtk::ALIGN_FILL);
    revealer->add(content);
    revealer->show_all();
    state->revealer = revealer;
    host.add(LayerHost::Layer::Presented, *revealer);
    revealer->set_reveal_child(true);
    presented() = std::move(state);
}

void UserCentreLayer::dismiss()
{
    auto state = std::move(presented());
    if (!state) {
        return;
    }
    // The web page leaves its holder page first, then the stack and the layer go.
    state->web.reset();
    state->revealer->remove();
    state->nav.reset();
    state->root.reset();
    state->host->remove(*state->revealer);
}

bool UserCentreLayer::isPresented()
{
    return presented() != nullptr;
}

UserCentreLayer::Root* UserCentreLayer::root()
{
    return presented() ? presented()->root.get() : nullptr;
}

NBWebPage* UserCentreLayer::webPage()
{
    return presented() ? presented()->web.get() : nullptr;
}

NavController* UserCentreLayer::navigation()
{
    return presented() ? presented()->nav.get() : nullptr;
}

} // namespace tolvan
