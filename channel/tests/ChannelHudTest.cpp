/*
 * Tests the on-screen messages, the shared UI settings and the network status helper without any
 * server. The HUD tests use a fixture that puts a real GTK overlay in a window and registers it as
 * the place where HUDs are shown; they then run the main loop to see which HUDs stay, replace each
 * other or go away. The other two tests need no display. Much of the state is static, namely the
 * show window, the UI values and the network status override, so it outlives a single test.
 */
#include "channel/ChannelNotifications.h"
#include "channel/PLNetworkManager.h"
#include "channel/PVGameSDKUISetting.h"
#include "channel/TMRProgressHUD.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "tools/testing/GtkTesting.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

using namespace tolvan;

namespace {

class ChannelHudTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip here prevents the test body from running, but TearDown is still called. It must
        // therefore not touch window or overlay, which are null in that case.
        if (!test::initGtk())
            GTEST_SKIP() << "no display";
        window = std::make_unique<Gtk::Window>();
        overlay = std::make_unique<Gtk::Overlay>();
        window->add(*overlay);
        window->show_all();
        TMRProgressHUD::setShowWindow(overlay.get());
    }
    void TearDown() override
    {
        // The HUD is taken down while its overlay still exists, and the registration is cleared
        // before the fixture destroys the overlay.
        TMRProgressHUD::dismissGlobalHUD();
        TMRProgressHUD::setShowWindow(nullptr);
    }
    size_t onScreen() { return TMRProgressHUD::hudsInView(overlay.get()).size(); }
    // A HUD may have no widget, so that is checked before asking for the parent.
    bool inOverlay(TMRProgressHUD& hud) { return hud.widget() && hud.widget()->get_parent() == overlay.get(); }

    // Members are destroyed in reverse order, so the overlay goes before the window that contains
    // it.
    std::unique_ptr<Gtk::Window> window;
    std::unique_ptr<Gtk::Overlay> overlay;
};

} // namespace

TEST_F(ChannelHudTest, SpinnersStayUntilDismissed)
{
    auto spinner = TMRProgressHUD::showGlobalHUDWithTitle("正在检测网络", "请稍候");
    EXPECT_EQ(spinner->mode(), TMRProgressHUD::Mode::Indeterminate);
    EXPECT_EQ(spinner->labelText(), "正在检测网络");
    EXPECT_EQ(spinner->detailsText(), "请稍候");
    EXPECT_TRUE(inOverlay(*spinner));
    EXPECT_TRUE(spinner->takesTouches());
    // The condition is never true, so this simply runs the main loop for longer than a text
    // message or badge would stay up.
    MainThread::runUntil([] { return false; }, TMRProgressHUD::displayTime + std::chrono::milliseconds(200));
    EXPECT_EQ(onScreen(), 1u) << "a spinner does not hide itself";
    TMRProgressHUD::dismissGlobalHUD();
    EXPECT_EQ(onScreen(), 0u);
    // The variable still refers to the HUD after it was dismissed, which makes it possible to
    // check that its widget left the overlay.
    EXPECT_FALSE(inOverlay(*spinner)) << "removed from its view when hidden";
}

TEST_F(ChannelHudTest, TextMessagesReplaceEachOtherAndHideThemselves)
{
    TMRProgressHUD::showHUDWithMsg("first");
    TMRProgressHUD::showHUDWithMsg("second");
    // Showing the second message takes the first one down, so one HUD is left and it carries the
    // later text.
    auto huds = TMRProgressHUD::hudsInView(overlay.get());
    ASSERT_EQ(huds.size(), 1u);
    EXPECT_EQ(huds[0]->detailsText(), "second");
    EXPECT_EQ(huds[0]->mode(), TMRProgressHUD::Mode::Text);
    EXPECT_EQ(huds[0]->detailsStyle().fontSize, 16);
    EXPECT_TRUE(huds[0]->detailsStyle().bold);
    EXPECT_FALSE(huds[0]->takesTouches());
    EXPECT_TRUE(overlay->get_overlay_pass_through(*huds[0]->widget())) << "touches reach the game below";
    // Nobody dismisses the message here, so an empty overlay means that its own timer did it.
    EXPECT_TRUE(MainThread::runUntil([&] { return onScreen() == 0; }, std::chrono::seconds(3)));
}

TEST_F(ChannelHudTest, BadgesShowTheirImageAndCallBackOnce)
{
    int calls = 0;
    bool finished = false;
    // Taken before the badge is shown, so the time measured is never shorter than the time on
    // screen.
    auto started = std::chrono::steady_clock::now();
    TMRProgressHUD::showFailWithTitle("", "请求支付失败", [&](bool done) {
        ++calls;
        finished = done;
    });
    auto huds = TMRProgressHUD::hudsInView(overlay.get());
    ASSERT_EQ(huds.size(), 1u);
    EXPECT_EQ(huds[0]->customImage(), "TMRProgressHUD_Fail");
    EXPECT_EQ(huds[0]->mode(), TMRProgressHUD::Mode::CustomView);
    EXPECT_EQ(huds[0]->detailsStyle().fontSize, 14);
    EXPECT_EQ(huds[0]->detailsText(), "请求支付失败");
    ASSERT_TRUE(MainThread::runUntil([&] { return calls > 0; }, std::chrono::seconds(3)));
    // Allows 50 milliseconds for timers that fire slightly early.
    EXPECT_GE(std::chrono::steady_clock::now() - started, TMRProgressHUD::displayTime - std::chrono::milliseconds(50));
    EXPECT_TRUE(finished);
    // Keeps the loop running a little longer, so that a second callback would be counted.
    MainThread::runUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(onScreen(), 0u);

    // This call only builds the badge for the view; showing it is a separate step left to the
    // caller.
    auto success = TMRProgressHUD::successfulProgressHUDWithView(overlay.get());
    EXPECT_EQ(success->customImage(), "TMRProgressHUD_Success");
    EXPECT_EQ(success->detailsStyle().fontSize, 13);
    EXPECT_FALSE(success->isShown()) << "made, not shown";
}

TEST_F(ChannelHudTest, HudsWithoutAWindowDrawNothing)
{
    TMRProgressHUD::setShowWindow(nullptr);
    TMRProgressHUD::showHUDWithMsg("nowhere");
    bool called = false;
    // The completion must run even with nowhere to draw, as callers may be waiting for it to
    // continue.
    TMRProgressHUD::showSuccessWithTitle("", "ok", [&](bool) { called = true; });
    EXPECT_TRUE(TMRProgressHUD::hudsInView(nullptr).empty());
    EXPECT_TRUE(MainThread::runUntil([&] { return called; }, std::chrono::seconds(3))) << "completions still run";
}

TEST(ChannelUiSettingTest, SharedValuesAndOwnFlags)
{
    auto& shared = PVGameSDKUISetting::sharePZGameSDKUISetting();
    // -1 stands until something sets the shared value, so these checks have to come before the
    // setters below.
    EXPECT_EQ(shared.supportedIOs(), -1);
    EXPECT_FALSE(shared.statusBarHidden());
    PVGameSDKUISetting other;
    other.setSupportedIOs(24);
    other.setHasSetSupportedIOs(true);
    EXPECT_EQ(shared.supportedIOs(), 24) << "whichever instance is asked answers the shared value";
    // The value is shared between instances, but the flag that says it was set belongs to the one
    // instance it was set on.
    EXPECT_FALSE(shared.hasSetSupportedIOs());
    shared.setStatusBarHidden(true);
    EXPECT_TRUE(other.statusBarHidden());
}

TEST(PLNetworkManagerTest, StatusAndAnnouncements)
{
    struct Case {
        int status;
        bool wifi, cellular, any;
        int connection;
    };
    // The status and the connection number use opposite codes: Wi-Fi is status 1 but connection 2,
    // and cellular is status 2 but connection 1.
    for (const Case& c : {Case {0, false, false, false, 0}, Case {1, true, false, true, 2}, Case {2, false, true, true, 1}}) {
        PLNetworkManager::setStatusOverrideForTesting(c.status);
        EXPECT_EQ(PLNetworkManager::isEnableWIFI(), c.wifi) << c.status;
        EXPECT_EQ(PLNetworkManager::isEnable3G(), c.cellular) << c.status;
        EXPECT_EQ(PLNetworkManager::isExistenceNetwork(), c.any) << c.status;
        EXPECT_EQ(PLNetworkManager::getNetworkConnction(), c.connection) << c.status;
    }

    int announced = 0;
    NotificationCenter::Observer observer;
    observer = NotificationCenter::defaultCenter().addObserver(kPLNetworkDidChangedNotification,
                                                              [&](const Notification&) { ++announced; });
    // Lets the main loop run for 50 milliseconds, so work queued by the manager is done before the
    // checks.
    auto settle = [] { MainThread::runUntil([] { return false; }, std::chrono::milliseconds(50)); };
    {
        PLNetworkManager manager;
        // Stopping without a start must leave the count at 0; it must not go below.
        manager.stopNotifier();
        settle();
        EXPECT_EQ(manager.notifierCount(), 0u);
        EXPECT_FALSE(manager.hasReachability());
        // Starts are counted: two starts and one stop leave 1, so reachability is kept until the
        // last user has stopped.
        manager.startNotifier();
        manager.startNotifier();
        manager.stopNotifier();
        settle();
        EXPECT_EQ(manager.notifierCount(), 1u);
        EXPECT_TRUE(manager.hasReachability());
        manager.networkChanged();
        settle();
        EXPECT_EQ(announced, 1);
        manager.stopNotifier();
        settle();
        EXPECT_FALSE(manager.hasReachability());

        // Wi-Fi to cellular while in the background is announced on return; there and back is not.
        PLNetworkManager::setStatusOverrideForTesting(1);
        // The status when leaving, 1, is compared with the status on return, 2, and the difference
        // is announced once. This works with the notifier count at 0, so it does not depend on
        // startNotifier.
        NotificationCenter::defaultCenter().post(kApplicationDidEnterBackgroundNotification);
        PLNetworkManager::setStatusOverrideForTesting(2);
        NotificationCenter::defaultCenter().post(kApplicationWillEnterForegroundNotification);
        settle();
        EXPECT_EQ(announced, 2);
        // The status is 2 both on leaving and on return, so the number of announcements stays at
        // 2.
        NotificationCenter::defaultCenter().post(kApplicationDidEnterBackgroundNotification);
        NotificationCenter::defaultCenter().post(kApplicationWillEnterForegroundNotification);
        settle();
        EXPECT_EQ(announced, 2);
    }
    // The override is static, so it is removed here to keep it from reaching later tests.
    PLNetworkManager::setStatusOverrideForTesting(std::nullopt);
}
