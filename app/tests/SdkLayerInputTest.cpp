// The SDK's screens over the game view in one window, as the app stacks them, with the player's
// pointer and keyboard under Xvfb: a double click on a button that closes a screen (the checkout
// result's "返回游戏", the user centre's "返回") closes it with its first click, and its second
// click does not reach the game beneath; a click after the desktop's double-click time does.
// Keys pressed while a screen shows never reach the game; once it closes, they do.

#include "platform/ClosingGestureGuard.h"
#include "platform/GLPresenterView.h"
#include "platform/TextBoxView.h"
#include "platformsdk/checkout/NBPayClient.h"
#include "platformsdk/checkout/NBPayNoticeView.h"
#include "platformsdk/checkout/NBPayPlug.h"
#include "platformsdk/checkout/NBPayPolling.h"
#include "platformsdk/checkout/NBPayVC.h"
#include "platformsdk/checkout/WebPane.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/ui/NBHelperButton.h"
#include "platformsdk/ui/NBLoginVC.h"
#include "platformsdk/ui/NBScreenHost.h"
#include "platformsdk/ui/NavController.h"
#include "platformsdk/ui/NorbSDK.h"
#include "platformsdk/ui/UserCentreLayer.h"
#include "platformsdk/ui/tests/support/Pointer.h"
#include "platformsdk/ui/tests/support/ShownWidgets.h"
#include "platformsdk/ui/tests/support/StandInFixture.h"
#include "platformsdk/usercentre/NBSuPageOpeners.h"
#include "platformsdk/usercentre/NBSuForgetView.h"
#include "platformsdk/usercentre/NBSuTabBarVC.h"
#include "platformsdk/usercentre/NBSuUserVC.h"
#include "app/tests/support/PlayerHands.h"
#include "tools/testing/GtkTesting.h"

#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/overlay.h>
#include <gtkmm/settings.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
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
        game->setKeyHandler([this](bool down, const DomKey& key) {
            (down ? keys : releases).push_back(key.key);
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
    bool centreOf(Gtk::Widget& target, int& x, int& y) { return mouse->restingPoint(target, -1, -1, x, y); }

    // The checkout's pay button once the checkout has slid in and holds still: the screen is
    // over the game.
    bool checkoutAtRest()
    {
        Gtk::Widget* pay = nullptr;
        int x = 0;
        int y = 0;
        return test::pumpUntil([&] { return (pay = test::shownButton(*window.overlay, "立即支付")) != nullptr; }) &&
               mouse->restingPoint(*pay, -1, -1, x, y);
    }

    static int doubleClickMs()
    {
        return Gtk::Settings::get_default()->property_gtk_double_click_time();
    }

    // The checkout opened on the checkout scenario (and `scenario` over it), as a tap on the
    // game opens it; it slides in from now on.
    NBPayVC* startCheckout(const char* scenario = nullptr)
    {
        std::ifstream file(test::LocalServer::sourcePath("tools/platformserver/scenarios/checkout.json"));
        std::stringstream text;
        text << file.rdbuf();
        control("scenario", text.str());
        if (scenario)
            control("scenario", scenario);
        NBPayVC::install();
        paid = 0;
        bool opened = NBPayVC::loadToPayVCWithroleid(
            "role-9", "server-3", "6", "cp-ext", "元宝", "60元宝",
            [this](const std::string&, const std::string&) { ++paid; },
            [](const std::string&, const std::string&, const std::string&) {});
        return opened ? NBPayVC::current() : nullptr;
    }

    // A paid order's result view over the checkout: the stand-in cashier pays, the service
    // confirms at once.
    NBPayNoticeView* paidResult()
    {
        NBPayPolling::setInterval(std::chrono::milliseconds(20));
        NBPayVC* vc = startCheckout(R"({"checkout": {"payways": {"code": 1, "msg": "", "zuv": "1280", "djq": 0,)"
                                    R"( "starcoin": "0", "discount": 1, "billion": false, "b_discount": "1",)"
                                    R"( "coupon": false, "data": [{"z": 5, "b": "支付宝", "c": "1"}]}}})");
        if (!vc || !test::pumpUntil([&] { return vc->hasPayWayReply() && vc->selectedIndex() >= 0; }))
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
        Gtk::Widget* back = nullptr;
        test::pumpUntil([&] { return (back = test::shownButton(tabs->navigation(0)->widget(), "返回")) != nullptr; });
        return back;
    }

    // Presses the keys, by their X names, on the window's keyboard as the player does, and
    // answers what the game heard of them.
    std::vector<std::string> pressKeys(const std::vector<std::string>& names)
    {
        keys.clear();
        for (const std::string& name : names) {
            hands.press(name);
            pumpFor(40);
        }
        pumpFor(100);
        return keys;
    }

    // Made once the display is open.
    std::unique_ptr<GLPresenterView> game;
    std::unique_ptr<test::Pointer> mouse;
    test::PlayerHands hands;
    int taps = 0;
    int paid = 0;
    std::vector<std::string> keys;
    std::vector<std::string> releases;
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

// The game has the keyboard when the checkout opens over it, and when the user centre opens
// from the floating button. No key pressed under them reaches the game: Tab goes round the
// screen's own controls and comes back to its first, never on to the game. Once the screen is
// closed, the game hears the next key.
TEST_F(SdkLayerInputTest, KeysUnderTheCheckoutAndTheUserCentreNeverReachTheGame)
{
    ASSERT_TRUE(hands.connected());
    // The window has the display's keyboard, and the game has the window's.
    hands.pressEscape(hands.shownMainWindow(getpid()));
    pumpFor(100);
    ASSERT_EQ(pressKeys({"a"}), std::vector<std::string>{"a"});
    const std::vector<std::string> round(30, "Tab"); // more than either screen has controls

    NBPayVC* checkout = startCheckout();
    ASSERT_NE(checkout, nullptr);
    ASSERT_TRUE(test::pumpUntil([&] { return checkout->hasPayWayReply(); }));
    ASSERT_TRUE(checkoutAtRest());
    EXPECT_EQ(pressKeys({"Tab", "Tab", "Tab", "Escape"}), std::vector<std::string>{});
    EXPECT_EQ(pressKeys(round), std::vector<std::string>{});
    EXPECT_EQ(pressKeys({"a"}), std::vector<std::string>{});
    NBPayVC::closeCurrent();
    pumpFor(100);
    EXPECT_EQ(pressKeys({"b"}), std::vector<std::string>{"b"});

    ASSERT_NE(userCentreBack(), nullptr);
    EXPECT_EQ(pressKeys({"Tab", "Tab", "space"}), std::vector<std::string>{});
    EXPECT_EQ(pressKeys(round), std::vector<std::string>{});
    UserCentreLayer::dismiss();
    pumpFor(100);
    EXPECT_EQ(pressKeys({"c"}), std::vector<std::string>{"c"});

    // The game puts up its text box, which takes the keyboard, while the checkout shows:
    // what the player types reaches neither the box nor the game.
    checkout = startCheckout();
    ASSERT_NE(checkout, nullptr);
    ASSERT_TRUE(test::pumpUntil([&] { return checkout->hasPayWayReply(); }));
    ASSERT_TRUE(checkoutAtRest());
    // The box is the game's, beneath the screen: the player sees the checkout as it was.
    const auto mainWindow = hands.shownMainWindow(getpid());
    const std::vector<unsigned> seen = hands.pixels(mainWindow, 0, 0, 260, 60);
    ASSERT_FALSE(seen.empty());
    TextBoxView box(false);
    box.show(window.overlay, {10, 10, 200, 30}, 16, 0);
    box.setText("text box", false);
    pumpFor(200);
    EXPECT_EQ(hands.pixels(mainWindow, 0, 0, 260, 60), seen);
    EXPECT_EQ(pressKeys({"d"}), std::vector<std::string>{});
    EXPECT_EQ(box.text(), "text box");
    box.hide();
    NBPayVC::closeCurrent();
    pumpFor(100);
    EXPECT_EQ(pressKeys({"e"}), std::vector<std::string>{"e"});
}

// A key the player holds as a screen comes over the game is let go for the game, so that it
// does not act on it under the screen (a character walking on); its real release, under the
// screen, reaches nothing.
TEST_F(SdkLayerInputTest, AKeyHeldAsAScreenComesIsLetGoForTheGame)
{
    ASSERT_TRUE(hands.connected());
    hands.pressEscape(hands.shownMainWindow(getpid()));
    pumpFor(100);
    keys.clear();
    releases.clear();
    hands.hold("Right");
    pumpFor(100);
    ASSERT_FALSE(keys.empty());
    EXPECT_EQ(keys.front(), "ArrowRight");
    EXPECT_TRUE(releases.empty());

    NBPayVC* checkout = startCheckout();
    ASSERT_NE(checkout, nullptr);
    ASSERT_TRUE(test::pumpUntil([&] { return checkout->hasPayWayReply(); }));
    ASSERT_TRUE(checkoutAtRest());
    EXPECT_EQ(releases, std::vector<std::string>{"ArrowRight"});
    hands.letGo("Right");
    pumpFor(100);
    EXPECT_EQ(releases, std::vector<std::string>{"ArrowRight"});

    NBPayVC::closeCurrent();
    pumpFor(100);
    EXPECT_EQ(pressKeys({"a"}), std::vector<std::string>{"a"});
}

// A tap on the game as a screen goes reaches the game, however late the window's next frame
// (seconds, on a loaded machine): the screen's place in the window goes with the screen. The
// login window closes on the player's last click in it; a screen in a window of its own hides.
TEST_F(SdkLayerInputTest, ATapAsAScreenGoesReachesTheGame)
{
    struct Case {
        const char* what;
        // The screen's layer, by its name.
        const char* name;
        // Shows the screen over the game and answers what hides it.
        std::function<std::function<void()>()> show;
    };
    const Case cases[] = {
        {"the login window", "NBLoginVC",
         [] {
             NBLoginVC::loadAlterLoginVCResultSuccess({}, {});
             return std::function<void()>([] { NBLoginVC::closeCurrent(); });
         }},
        {"a screen in a window of its own", "windowed screen",
         [this] {
             auto* screen = Gtk::manage(new Gtk::EventBox);
             screen->set_name("windowed screen");
             screen->show();
             window.host->add(LayerHost::Layer::PlayTimeNotice, *screen);
             // Hidden, it goes after the tap.
             return std::function<void()>([screen] { screen->hide(); });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::function<void()> hide = c.show();
        Gtk::Widget* screen = nullptr;
        ASSERT_TRUE(test::pumpUntil([&] {
            return (screen = test::findShown(*window.overlay, [&](Gtk::Widget& w) { return w.get_name() == c.name; }));
        }));
        int x = 0;
        int y = 0;
        ASSERT_TRUE(mouse->restingPoint(*screen, -1, -1, x, y));
        taps = 0;
        ASSERT_TRUE(mouse->clickAsItRuns(x, y, [&] { hide(); }));
        EXPECT_EQ(taps, 1);
        if (screen->get_name() == "windowed screen")
            window.host->remove(*screen);
        ASSERT_TRUE(test::pumpUntil([&] {
            const auto layers = window.host->layers();
            return std::none_of(layers.begin(), layers.end(), [&](Gtk::Widget* w) { return w->get_name() == c.name; });
        }));
    }
}

// A form over the account home holds the keyboard as it holds the pointer: Tab goes round the
// form's own controls and never reaches the user centre's tab bar or the home beneath, and a
// space on what it reaches switches no tab.
TEST_F(SdkLayerInputTest, AFormOverTheHomeKeepsTheKeyboardAmongItsControls)
{
    ASSERT_TRUE(hands.connected());
    hands.pressEscape(hands.shownMainWindow(getpid()));
    pumpFor(100);
    ASSERT_NE(userCentreBack(), nullptr);
    auto* tabs = dynamic_cast<NBSuTabBarVC*>(UserCentreLayer::root());
    ASSERT_NE(tabs, nullptr);
    NBSuUserVC& home = *tabs->home();
    ASSERT_TRUE(test::pumpUntil([&] { return home.isLoaded(); }));
    Gtk::Widget* reset = nullptr;
    ASSERT_TRUE(test::pumpUntil([&] { return (reset = test::shownButton(home.widget(), "修改密码")) != nullptr; }));
    ASSERT_TRUE(mouse->clickOn(*reset));
    ASSERT_TRUE(test::pumpUntil([&] { return home.forgetView() && home.forgetView()->isShown(); }));
    Gtk::Widget* close = nullptr;
    ASSERT_TRUE(test::pumpUntil([&] { return (close = test::shownButton(home.widget(), "关闭")) != nullptr; }));
    Gtk::Widget* card = close->get_toplevel() == &top() ? close->get_parent() : nullptr;
    ASSERT_NE(card, nullptr);
    while (card->get_parent() && !card->get_style_context()->has_class("nb-cover"))
        card = card->get_parent();
    ASSERT_TRUE(card->get_style_context()->has_class("nb-cover"));

    for (int i = 0; i < 30; ++i) {
        hands.press("Tab");
        pumpFor(20);
        Gtk::Widget* focus = top().get_focus();
        ASSERT_TRUE(focus && focus->is_ancestor(*card)) << i;
    }
    // On a control of the form, not on a tab: the space presses nothing of the tab bar.
    hands.press("space");
    pumpFor(100);
    EXPECT_EQ(tabs->selectedIndex(), 0);
    UserCentreLayer::dismiss();
    pumpFor(100);
}

// A press on the dimmed ground round the login window's card does nothing, so it is no part of
// the gesture that closes the window: a sub-account chosen, the player presses the ground while
// the service has not answered, the answer closes the window, and the player's next tap on the
// game reaches it, however soon after the press. (The desktop's double-click time is long
// here, and the choosing click well past it, so that only the press on the ground could hold
// the tap back.)
TEST_F(SdkLayerInputTest, APressOnTheDimmedGroundIsNoPartOfTheGestureThatClosesTheWindow)
{
    auto settings = Gtk::Settings::get_default();
    const int kept = settings->property_gtk_double_click_time();
    const int doubleClick = 2000;
    settings->property_gtk_double_click_time() = doubleClick;
    ShareVale& share = ShareVale::sharedInstance();
    share.setLoginStyle(2);
    share.setIsNotAutoLogin(false);
    share.setNoticeId(PlistValue());
    holdAnswers("Index/adddllog", R"({"a": 1, "b": ""})");
    int logins = 0;
    NBLoginVC* vc = NBLoginVC::loadAlterLoginVCResultSuccess(
        [&](const std::string&, const std::string&, const std::string&, const std::string&) { ++logins; }, {});
    ASSERT_NE(vc, nullptr);
    vc->pwdLoginWithName("demo", "demo123");
    ASSERT_TRUE(test::pumpUntil([&] { return NBLoginVC::current() == vc && vc->step() == NBLoginVC::Step::Notice; }));
    vc->closeNotice();
    ASSERT_TRUE(test::pumpUntil([&] { return vc->subAccountCount() > 0; }));
    Gtk::Widget* row = nullptr;
    ASSERT_TRUE(test::pumpUntil([&] {
        return (row = test::findShown(*window.overlay, [](Gtk::Widget& w) {
                    auto* button = dynamic_cast<Gtk::Button*>(&w);
                    return button && button->get_label().find("小号1") == 0;
                })) != nullptr;
    }));
    ASSERT_TRUE(mouse->clickOn(*row));
    ASSERT_TRUE(test::pumpUntil([&] { return requestsTo("Index/adddllog") == 1; }));
    pumpFor(doubleClick + 200);

    // The ground, away from the card; then the answer closes the window.
    taps = 0;
    mouse->click(8, 8);
    EXPECT_EQ(taps, 0);
    release("Index/adddllog");
    ASSERT_TRUE(test::pumpUntil([&] {
        const auto layers = window.host->layers();
        return logins == 1 && std::none_of(layers.begin(), layers.end(),
                                           [](Gtk::Widget* w) { return w->get_name() == "NBLoginVC"; });
    }));
    mouse->click(8, 8);
    EXPECT_EQ(taps, 1);
    settings->property_gtk_double_click_time() = kept;
}

} // namespace
