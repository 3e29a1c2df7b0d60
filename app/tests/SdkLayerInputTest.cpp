// The SDK's screens over the game view in one window, as the app stacks them, with the player's
// pointer under Xvfb: a double click on a button that closes a screen (the checkout result's
// "返回游戏", the user centre's "返回") closes it with its first click, and its second click
// does not reach the game beneath; a click after the desktop's double-click time does.

#include "platform/ClosingGestureGuard.h"
#include "platform/GLPresenterView.h"
#include "platformsdk/checkout/NBPayClient.h"
#include "platformsdk/checkout/NBPayNoticeView.h"
#include "platformsdk/checkout/NBPayPlug.h"
#include "platformsdk/checkout/NBPayPolling.h"
#include "platformsdk/checkout/NBPayVC.h"
#include "platformsdk/checkout/WebPane.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/ui/NBHelperButton.h"
#include "platformsdk/ui/NBScreenHost.h"
#include "platformsdk/ui/NavController.h"
#include "platformsdk/ui/NorbSDK.h"
#include "platformsdk/ui/UserCentreLayer.h"
#include "platformsdk/ui/tests/support/Pointer.h"
#include "platformsdk/ui/tests/support/ShownWidgets.h"
#include "platformsdk/ui/tests/support/StandInFixture.h"
#include "platformsdk/usercentre/NBSuPageOpeners.h"
#include "platformsdk/usercentre/NBSuTabBarVC.h"
#include "tools/testing/GtkTesting.h"

#include <gtest/gtest.h>
#include <gtkmm/overlay.h>
#include <gtkmm/settings.h>
#include <gtkmm/window.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace tolvan;

namespace {

void pumpFor(int ms)
{
    test::pumpUntil([] { return false; }, std::chrono::milliseconds(ms));
}

class SdkLayerInputTest : public test::StandInFixture {
protected:
    void SetUp() override
    {
        if (!openWindow(480, 720))
            GTEST_SKIP() << "no display";
        // The app's game view in place of the plain one: what it hears is what the game hears.
        game = std::make_unique<GLPresenterView>();
        window.overlay->remove();
        window.overlay->add(game->widget());
        game->widget().show();
        window.game = &game->widget();
        game->setTouchHandler([this](GLPresenterView::TouchPhase phase, const std::vector<GLPresenterView::Touch>&) {
            if (phase == GLPresenterView::TouchPhase::Began)
                ++taps;
        });
        pumpFor(100);
        ClosingGestureGuard::shared().reset();
        ShareVale& share = ShareVale::sharedInstance();
        share.setUserName(std::string("player"));
        share.setXiaohao_id(PlistValue());
        share.setIsHideSuspend(false);
        mouse = std::make_unique<test::Pointer>(*window.overlay);
    }

    void TearDown() override
    {
        NBPayClient::defaultService().closeCashier();
        NBPayPlug::sharedInstance().doPay(nullptr);
        NBPayVC::closeCurrent();
        NorbSDK::setCheckout(nullptr);
        NBPayPolling::setInterval(NBPayPolling::kInterval);
        UserCentreLayer::dismiss();
        UserCentreLayer::setRootFactory({});
        NBHelperButton::destroyShared();
        pumpFor(50);
        mouse.reset();
        if (game) {
            window.overlay->remove();
            game.reset();
        }
        LayerHost::setCurrent(nullptr);
    }

    Gtk::Window& top() { return *dynamic_cast<Gtk::Window*>(window.overlay->get_toplevel()); }

    // The middle of a shown widget in the window, once the slide that brings it in is over.
    bool centreOf(Gtk::Widget& target, int& x, int& y)
    {
        pumpFor(400);
        return target.get_mapped() &&
               target.translate_coordinates(top(), target.get_allocated_width() / 2, target.get_allocated_height() / 2,
                                            x, y);
    }

    static int doubleClickMs()
    {
        return Gtk::Settings::get_default()->property_gtk_double_click_time();
    }

    // A paid order's result view over the checkout: the stand-in cashier pays, the service
    // confirms at once.
    NBPayNoticeView* paidResult()
    {
        std::ifstream file(test::LocalServer::sourcePath("tools/platformserver/scenarios/checkout.json"));
        std::stringstream scenario;
        scenario << file.rdbuf();
        control("scenario", scenario.str());
        control("scenario", R"({"checkout": {"payways": {"code": 1, "msg": "", "zuv": "1280", "djq": 0,)"
                            R"( "starcoin": "0", "discount": 1, "billion": false, "b_discount": "1", "coupon": false,)"
                            R"( "data": [{"z": 5, "b": "支付宝", "c": "1"}]}}})");
        NBPayPolling::setInterval(std::chrono::milliseconds(20));
        NBPayVC::install();
        paid = 0;
        bool opened = NBPayVC::loadToPayVCWithroleid(
            "role-9", "server-3", "6", "cp-ext", "元宝", "60元宝",
            [this](const std::string&, const std::string&) { ++paid; },
            [](const std::string&, const std::string&, const std::string&) {});
        NBPayVC* vc = NBPayVC::current();
        if (!opened || !vc || !test::pumpUntil([&] { return vc->hasPayWayReply() && vc->selectedIndex() >= 0; }))
            return nullptr;
        pumpFor(30);
        vc->doPay();
        NBPayClient& client = NBPayClient::defaultService();
        if (!test::pumpUntil([&] {
                return client.cashierPane() && client.cashierPane()->loadState() == WebPane::LoadState::Finished;
            }))
            return nullptr;
        control("script", R"({"path": "Pay/getUserSuccess", "reply": {"json": {"z": 1}}})");
        client.cashierPane()->runJavaScript("document.getElementById('pay').click()");
        if (!test::pumpUntil([&] {
                NBPayNoticeView* view = vc->noticeView();
                return view && !view->isPending() && !view->payError();
            }))
            return nullptr;
        return vc->noticeView();
    }

    // The user centre opened from the floating button after a login, on its account home.
    Gtk::Widget* userCentreBack()
    {
        std::ifstream file(test::LocalServer::sourcePath("tools/platformserver/scenarios/usercentre.json"));
        std::stringstream text;
        text << file.rdbuf();
        control("scenario", text.str());
        ShareVale::sharedInstance().setUserName(std::string("demo"));
        NBSuPageOpeners::fillRows();
        NBSuTabBarVC::install();
        NBScreenHost::loginSucceeded({});
        NBHelperButton* button = NBHelperButton::shared();
        if (!button)
            return nullptr;
        button->touchBegan();
        button->touchEnded();
        auto* tabs = dynamic_cast<NBSuTabBarVC*>(UserCentreLayer::root());
        if (!tabs)
            return nullptr;
        pumpFor(UserCentreLayer::kSlideMs + 200);
        return test::shownButton(tabs->navigation(0)->widget(), "返回");
    }

    // Made once the display is open.
    std::unique_ptr<GLPresenterView> game;
    std::unique_ptr<test::Pointer> mouse;
    int taps = 0;
    int paid = 0;
};

const unsigned kGaps[] = {80, 150};

TEST_F(SdkLayerInputTest, DoubleClickOnReturnToGameClosesTheResultAndTheGameHearsNothing)
{
    for (unsigned gap : kGaps) {
        SCOPED_TRACE(gap);
        NBPayNoticeView* result = paidResult();
        ASSERT_NE(result, nullptr);
        int x = 0;
        int y = 0;
        ASSERT_TRUE(centreOf(result->gameButton(), x, y));
        taps = 0;
        mouse->doubleClick(x, y, gap);
        EXPECT_FALSE(NBPayVC::current());
        EXPECT_EQ(paid, 1);
        EXPECT_EQ(taps, 0);

        // Past the double-click time, a click is the player's own.
        pumpFor(doubleClickMs());
        taps = 0;
        mouse->click(x, y);
        EXPECT_EQ(taps, 1);
    }
}

TEST_F(SdkLayerInputTest, DoubleClickOnTheUserCentresBackClosesItAndTheGameHearsNothing)
{
    for (unsigned gap : kGaps) {
        SCOPED_TRACE(gap);
        Gtk::Widget* back = userCentreBack();
        ASSERT_NE(back, nullptr);
        int x = 0;
        int y = 0;
        ASSERT_TRUE(centreOf(*back, x, y));
        taps = 0;
        mouse->doubleClick(x, y, gap);
        EXPECT_FALSE(UserCentreLayer::isPresented());
        EXPECT_EQ(taps, 0);

        pumpFor(doubleClickMs());
        taps = 0;
        mouse->click(x, y);
        EXPECT_EQ(taps, 1);
        NBHelperButton::destroyShared();
    }
}

} // namespace
