#include "platform/MainThread.h"
#include "platformsdk/ui/HelperButtonDocking.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/ui/LayerHost.h"
#include "platformsdk/ui/NBAccountSession.h"
#include "platformsdk/ui/NBHelperButton.h"
#include "platformsdk/ui/OnlineTimeTimer.h"
#include "platformsdk/ui/tests/support/HostWindow.h"
#include "tools/testing/GtkTesting.h"

#include <gtest/gtest.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>

using namespace tolvan;
using D = HelperButtonDocking;

namespace {

constexpr double W = 800;
constexpr double H = 450;

} // namespace

TEST(HelperButtonTest, ReleaseChoosesTheNearEdge)
{
    struct Case {
        double x, y;
        D::Direction expected;
        const char* what;
    } cases[] = {
        {W - 30, H / 2, D::Right, "mid-height near the right edge"},
        {W - 50, H - 20, D::Bottom, "corner: the bottom is nearer"},
        {W - 40, H - 40, D::Right, "corner at equal distances: right"},
        {W - 40, 20, D::Top, "top-right corner: the top is nearer"},
        {30, H / 2, D::Left, "near the left edge"},
        {50, 20, D::Top, "top-left corner"},
        {40, H - 30, D::Bottom, "bottom-left corner"},
        {W / 2, H - 59, D::Bottom, "near the bottom only"},
        {W / 2, 59, D::Top, "near the top only"},
        {W / 2, H / 2, D::None, "away from every edge"},
        {W - 60, H / 2, D::Right, "exactly on the band"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(D::checkingDirection(c.x, c.y, W, H), c.expected) << c.what;
    }
}

TEST(HelperButtonTest, DockingPlacesTheCentre)
{
    struct Case {
        D::Direction direction;
        double width, height;
        double x, y;
        int status;
        D::Look look;
    } cases[] = {
        {D::Right, W, H, W, 200, 0, D::Look::RightEdge},
        {D::Left, W, H, 0, 200, 0, D::Look::LeftEdge},
        {D::Bottom, W, H, 300, H, 0, D::Look::Unchanged},
        {D::Top, W, H, 300, 0, 0, D::Look::Unchanged},   // landscape: half outside
        {D::Top, H, W, 300, 60, 1, D::Look::Unchanged},  // portrait: fully shown below the top
        {D::None, W, H, 300, 200, 1, D::Look::Unchanged}, // stays where released
    };
    for (const auto& c : cases) {
        auto result = D::dock(c.direction, 300, 200, c.width, c.height);
        EXPECT_EQ(result.x, c.x) << c.direction;
        EXPECT_EQ(result.y, c.y) << c.direction;
        EXPECT_EQ(result.status, c.status) << c.direction;
        EXPECT_EQ(result.look, c.look) << c.direction;
    }
    auto popped = D::popOut({W, 0, 1, D::Look::Unchanged}, W, H);
    EXPECT_EQ(popped.x, W - 60);
    EXPECT_EQ(popped.y, 60);
}

namespace {

struct FakeService {
    int reports = 0;
    int limitAt = -1; // the report that answers "limit reached"

    OnlineTimeTimer::Reporter reporter()
    {
        return [this](std::function<void()> limitReached) {
            ++reports;
            if (reports == limitAt) {
                MainThread::post(limitReached); // replies come later, on the main thread
            }
        };
    }
};

constexpr auto kTick = std::chrono::milliseconds(40);

} // namespace

TEST(HelperButtonTest, ReportsOneIntervalAfterTheStartAndStopsAtTheLimit)
{
    FakeService service;
    service.limitAt = 2;
    int limits = 0;
    OnlineTimeTimer timer([&] { ++limits; }, service.reporter(), kTick);
    timer.start();
    MainThread::runPending();
    EXPECT_EQ(service.reports, 0); // nothing at the start
    EXPECT_TRUE(MainThread::runUntil([&] { return limits == 1; }));
    EXPECT_FALSE(timer.isRunning());
    MainThread::runUntil([] { return false; }, kTick * 4);
    EXPECT_EQ(service.reports, 2); // no report after the limit
    EXPECT_EQ(limits, 1);
}

TEST(HelperButtonTest, StartingAgainReplacesTheRunningTimer)
{
    FakeService service;
    OnlineTimeTimer timer([] {}, service.reporter(), kTick);
    timer.start();
    timer.start();
    MainThread::runUntil([] { return false; }, kTick * 5 + kTick / 2);
    // One timer: about five reports, where two running timers would send about ten.
    EXPECT_GE(service.reports, 3);
    EXPECT_LE(service.reports, 6);
    timer.stop();
    int stoppedAt = service.reports;
    MainThread::runUntil([] { return false; }, kTick * 3);
    EXPECT_EQ(service.reports, stoppedAt);
}

TEST(HelperButtonTest, LimitReplyOfAStoppedRunIsIgnored)
{
    FakeService service;
    service.limitAt = 1;
    int limits = 0;
    OnlineTimeTimer timer([&] { ++limits; }, service.reporter(), kTick);
    timer.start();
    ASSERT_TRUE(MainThread::runUntil([&] { return service.reports == 1; }));
    timer.stop(); // logout before the reply arrives
    MainThread::runUntil([] { return false; }, kTick * 2);
    EXPECT_EQ(limits, 0);
}

namespace {

class HelperButtonScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!screen.open(int(W), int(H))) {
            GTEST_SKIP() << "no display";
        }
        host = screen.host.get();
        overlay = screen.overlay;
        LayerHost::setCurrent(host);
        ShareVale::sharedInstance().setUserName(std::string("player"));
        NBAccountSession::loggedIn();
        button = NBHelperButton::shared();
        ASSERT_NE(button, nullptr);
        NBHelperButton::show();
    }

    void TearDown() override { NBHelperButton::destroyShared(); }

    void drag(double x, double y)
    {
        button->touchBegan();
        button->touchMoved(x, y); // the first move only counts
        button->touchMoved(x, y);
        button->touchEnded();
    }

    test::HostWindow screen;
    LayerHost* host = nullptr;
    Gtk::Overlay* overlay = nullptr;
    NBHelperButton* button = nullptr;
};

} // namespace

TEST_F(HelperButtonScreenTest, StartsDockedRightAndDocksWhereReleased)
{
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(button->centerX(), W);
    EXPECT_EQ(button->alpha(), 0.5);

    drag(W / 2, H / 2);
    EXPECT_EQ(button->centerX(), W / 2);
    EXPECT_EQ(button->status(), 1);
    EXPECT_EQ(button->alpha(), 0.51);

    drag(W - 30, H / 2);
    EXPECT_EQ(button->centerX(), W);
    EXPECT_EQ(button->status(), 0);
    EXPECT_EQ(button->alpha(), 0.5);
    // Half the button lies outside the window.
    int x = 0;
    int y = 0;
    test::pumpUntil([&] {
        host->layers().back()->translate_coordinates(*overlay, 0, 0, x, y);
        return x == int(W - 30);
    }, std::chrono::seconds(2));
    EXPECT_EQ(x, int(W - 30));
    EXPECT_EQ(y, int(H / 2 - 45));
}

TEST_F(HelperButtonScreenTest, TapOpensTheUserCentreWhoseLogoutReportsAndStopsTheTimer)
{
    std::function<void()> logout;
    std::vector<std::string> failures;
    button->setOpenUserCentre([&](std::function<void()> onLogout) { logout = std::move(onLogout); });
    button->setFailedBlock([&](const std::string& message, const std::string& code) {
        failures.push_back(message + "/" + code);
    });
    button->setTimerReporter([](std::function<void()>) {}, std::chrono::hours(1));
    button->startTimer();

    button->touchBegan();
    button->touchMoved(W - 10, 80);
    button->touchMoved(W - 10, 80); // less than 30 from the centre: still a tap
    button->touchEnded();
    EXPECT_FALSE(button->isVisible());
    ASSERT_TRUE(logout);
    logout();
    EXPECT_EQ(failures, (std::vector<std::string>{"注销/-9"}));
    EXPECT_FALSE(button->isTimerRunning());
    NBHelperButton::show();
    EXPECT_FALSE(button->isVisible()) << "nobody is logged in";
    NBAccountSession::loggedIn();
    NBHelperButton::show();
    EXPECT_TRUE(button->isVisible());
}

// The button shows while it is asked for, an account is logged in and no screen of the SDK
// covers the game; a screen that goes brings it back without anybody asking again.
TEST_F(HelperButtonScreenTest, ShowsOnlyWhileLoggedInAndNoScreenCoversTheGame)
{
    EXPECT_TRUE(button->isVisible());
    struct Case {
        const char* name;
        LayerHost::Layer layer;
        bool covers;
    } cases[] = {
        {"a presented screen", LayerHost::Layer::Presented, true},
        {"the login window", LayerHost::Layer::LoginWindow, true},
        {"a toast", LayerHost::Layer::Toast, false},
    };
    for (const Case& c : cases) {
        auto* screen = Gtk::manage(new Gtk::Label(c.name));
        host->add(c.layer, *screen);
        EXPECT_EQ(button->isVisible(), !c.covers) << c.name;
        NBHelperButton::show();
        EXPECT_EQ(button->isVisible(), !c.covers) << c.name << ": asked again";
        screen->hide();
        EXPECT_TRUE(button->isVisible()) << c.name << " hidden";
        screen->show();
        EXPECT_EQ(button->isVisible(), !c.covers) << c.name << " shown again";
        host->remove(*screen);
        EXPECT_TRUE(button->isVisible()) << c.name << " gone";
    }
    NBAccountSession::loggedOut();
    NBHelperButton::show();
    EXPECT_FALSE(button->isVisible()) << "logged out";
    NBAccountSession::loggedIn();
    NBHelperButton::show();
    EXPECT_TRUE(button->isVisible()) << "logged in again";
    NBHelperButton::hide();
    EXPECT_FALSE(button->isVisible()) << "hidden";
}

TEST_F(HelperButtonScreenTest, PlayTimeNoticeCoversTheGameUntilTheAccountChanges)
{
    FakeService service;
    service.limitAt = 1;
    button->setTimerReporter(service.reporter(), kTick);
    button->startTimer();
    ASSERT_TRUE(test::pumpUntil([&] { return button->isNoticeShown(); }));
    EXPECT_FALSE(button->isTimerRunning());
    auto layers = host->layers();
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_EQ(layers.back()->get_style_context()->has_class("nb-helper-button"), true); // the button stays above

    button->accountChanged();
    EXPECT_FALSE(button->isNoticeShown());
    EXPECT_EQ(host->layers().size(), 1u);

    service.reports = 0;
    button->startTimer();
    ASSERT_TRUE(test::pumpUntil([&] { return button->isNoticeShown(); }));
    button->logout();
    EXPECT_FALSE(button->isNoticeShown());
    EXPECT_FALSE(button->isVisible());
}
