// The application with the game-platform SDK, as a process under Xvfb: addresses of the SDK's
// scheme opened on the desktop reach the running instance, and the demo game's login, role
// report and logout go through the SDK's login window to the stand-in servers.

#include "app/tests/support/Child.h"
#include "app/tests/support/PlayerHands.h"
#include "platform/HttpClient.h"
#include "tools/testing/LocalServer.h"
#include "tools/testing/TempHome.h"

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace tolvan::test {
namespace {

// Environment variables a test sets, unset again when it ends.
class TestEnvironment {
public:
    ~TestEnvironment()
    {
        for (const std::string& name : names_)
            unsetenv(name.c_str());
    }
    void set(const std::string& name, const std::string& value)
    {
        setenv(name.c_str(), value.c_str(), 1);
        names_.push_back(name);
    }

private:
    std::vector<std::string> names_;
};

// Points of the login window's controls from the app window's centre, where the login card
// sits (its layout as the SDK's theme draws it).
struct Offset {
    int x, y;
};
constexpr Offset kPhoneTab {-96, -122};
constexpr Offset kAccountTab {0, -122};
// The line under the chosen tab; a row at the top of the login card, above its tabs.
constexpr int kTabLine = -96;
constexpr int kCardTop = -140;
constexpr Offset kAccountField {0, -80};
constexpr Offset kLoginButton {0, 80};
constexpr Offset kNoticeClose {0, 87};
constexpr Offset kFirstSubAccount {0, -50}; // under the head image and the add button
// The checkout fills the window: its pay ways stack from the top (the app payment is the
// fourth of the stand-in's ways), its pay button sits in the bottom right corner.
constexpr int kAppPaymentWayTop = 438;
constexpr Offset kCheckoutPayButtonFromCorner {-70, -26};
// A chosen pay way's mark, from the right edge, level with its row.
constexpr int kChosenMarkFromRight = -26;
// The cashier's close button, from the top right corner; its page's pay button, the first
// of the page's buttons, from the top (under the cashier's bar, the title and the amount).
constexpr Offset kCashierCloseFromCorner {-39, 22};
constexpr int kCashierPayButtonTop = 171;
// The result view's way back to the game, from the window's centre.
constexpr Offset kResultBackToGame {-65, 40};
// The checkout's own "返回", from the top right corner.
constexpr Offset kCheckoutBackFromCorner {-38, 23};
// The floating button, docked half outside the window's right edge, from the top right corner.
constexpr Offset kFloatingButtonFromCorner {-12, 75};
// The account home's "复制" beside the account name ("demoplayer"), from the top left corner.
constexpr Offset kCopyAccount {239, 101};
// A toast's message box is about this high on one line; it stands two thirds down the window.
constexpr int kToastHeight = 44;

std::optional<int> runToEnd(const std::vector<std::string>& command, std::string* output = nullptr)
{
    Child child(command);
    std::optional<int> status = child.waitForExit(60);
    if (output)
        *output = child.output();
    return status;
}

class AppUrlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!getenv("DISPLAY"))
            GTEST_SKIP() << "needs a display (run under xvfb-run)";
        // A session bus of the test's own: the app registers on it as the one instance, and
        // the desktop entry is installed into the test's home.
        address = bus.waitForLine(std::regex("^unix:"), 20);
        ASSERT_FALSE(address.empty()) << bus.output();
        environment.set("DBUS_SESSION_BUS_ADDRESS", address);
        environment.set("XDG_DATA_HOME", home.file("share"));
        environment.set("XDG_CONFIG_HOME", home.file("config"));
        environment.set("TOLVAN_GAME_ENTRY_URL", "http://127.0.0.1:9/index.html");
        std::string output;
        ASSERT_EQ(runToEnd({"bash", LocalServer::sourcePath("scripts/install-desktop-entry"), TOLVAN_APP_BIN}, &output), 0)
            << output;
    }

    TempHome home;
    Child bus {{"dbus-daemon", "--session", "--nofork", "--print-address=2"}};
    std::string address;
    TestEnvironment environment;
};

TEST_F(AppUrlTest, SchemeAddressesReachTheRunningAppAndProveNothing)
{
    Child app({TOLVAN_APP_BIN});
    ASSERT_FALSE(app.waitForLine(std::regex("TolvanRuntimeVersion"), 60).empty()) << app.output();

    struct Case {
        std::vector<std::string> opener;
        const char* handled;
    };
    const Case cases[] = {
        // A payment client's return is only a hint: no checkout waits, so nothing is paid.
        {{"gio", "open", "NorbelAliPayScheme1001://safepay/?resultStatus=9000"},
         "payment return ignored: no checkout is waiting for it"},
        // A box-app answer that no hand-over of ours asked for stores no account.
        {{"gio", "open", "norbelalipayscheme1001://PELO_QUICK&intruder&s3cretpw?nonce=guess"},
         "quick login refused: no hand-over of ours is waiting"},
        // A second launch with an address hands it over and ends.
        {{TOLVAN_APP_BIN, "NORBELALIPAYSCHEME1001://safepay/?resultStatus=6001"},
         "payment return ignored: no checkout is waiting for it"},
    };
    for (const Case& c : cases) {
        std::string output;
        EXPECT_EQ(runToEnd(c.opener, &output), 0) << c.opener.back() << output;
        EXPECT_FALSE(app.waitForLine(std::regex(c.handled), 30).empty()) << c.opener.back() << app.output();
    }
    // The SDK's addresses may carry a password: it is never logged.
    EXPECT_EQ(app.output().find("s3cretpw"), std::string::npos) << app.output();
    EXPECT_EQ(app.terminate(), 0) << app.output();
}

// One request the stand-in platform service received: its path and its fields.
struct PlatformRequest {
    std::string path;
    std::vector<std::pair<std::string, std::string>> fields;

    std::string field(const std::string& name) const
    {
        for (const auto& [key, value] : fields)
            if (key == name)
                return value;
        return {};
    }
};

// The stand-in servers of the demo (platform service, channel API, the demo game), with the
// app's settings pointing at them while the object lives.
class DemoStandIns {
public:
    explicit DemoStandIns(TestEnvironment& environment)
    {
        environment.set("TOLVAN_PLATFORM_SERVICE_URL", platform_.url("/"));
        environment.set("TOLVAN_CHANNEL_API_BASE_URL", channel_.url("/"));
        environment.set("TOLVAN_CONNECTIVITY_CHECK_URL", channel_.url("/generate_204"));
        environment.set("TOLVAN_ALLOW_PLAIN_HTTP", "1");
        environment.set("TOLVAN_GAME_ENTRY_URL", game_.url("/index.html"));
    }

    std::vector<PlatformRequest> platformRequests() const
    {
        std::vector<PlatformRequest> requests;
        rapidjson::Document list;
        list.Parse(HttpClient::sendBlocking({"GET", platform_.url("/__control/requests")}).body.c_str());
        if (!list.IsArray())
            return requests;
        for (const auto& item : list.GetArray()) {
            PlatformRequest request {item["path"].GetString(), {}};
            for (const auto& pair : item["params"].GetArray())
                if (pair.Size() == 2 && pair[0].IsString() && pair[1].IsString())
                    request.fields.emplace_back(pair[0].GetString(), pair[1].GetString());
            requests.push_back(std::move(request));
        }
        return requests;
    }

    // How many requests to `path` the stand-in platform service has seen.
    size_t platformCount(const std::string& path) const
    {
        size_t count = 0;
        for (const PlatformRequest& request : platformRequests())
            count += request.path == path;
        return count;
    }

    // The last request to `path` once there are more than `seen` of them, waiting up to
    // `seconds` for it while the app's log is read.
    std::optional<PlatformRequest> waitForPlatform(const std::string& path, Child& app, double seconds = 30,
                                                   size_t seen = 0) const
    {
        for (int i = 0; i < seconds * 5; ++i) {
            std::vector<PlatformRequest> requests = platformRequests();
            size_t count = 0;
            for (const PlatformRequest& request : requests)
                count += request.path == path;
            if (count > seen) {
                for (auto it = requests.rbegin(); it != requests.rend(); ++it)
                    if (it->path == path)
                        return *it;
            }
            app.waitForLine(std::regex("(?!)"), 0.2);
        }
        return std::nullopt;
    }

    // The next request to `path` gets this reply (the stand-in's scripted reply, as JSON).
    void scriptPlatform(const std::string& path, const std::string& reply) const
    {
        HttpRequest request {"POST", platform_.url("/__control/script")};
        request.body = "{\"path\": \"" + path + "\", \"reply\": " + reply + "}";
        HttpClient::sendBlocking(request);
    }

    // How many requests of that command the stand-in channel API has seen.
    size_t channelReceived(int cmd) const
    {
        rapidjson::Document list;
        list.Parse(HttpClient::sendBlocking({"GET", channel_.url("/_received")}).body.c_str());
        size_t count = 0;
        if (list.IsArray())
            for (const auto& item : list.GetArray())
                count += item["cmd"].GetInt() == cmd;
        return count;
    }

private:
    LocalServer platform_ {{"python3", LocalServer::sourcePath("tools/platformserver/server.py")}};
    LocalServer channel_ {{"python3", LocalServer::sourcePath("tools/channelserver/server.py")}};
    LocalServer game_ {{"python3", LocalServer::sourcePath("demo/server.py")}};
};

// The window's picture as the player sees it: 0xRRGGBB pixels, row by row.
class Picture {
public:
    Picture(int width, std::vector<unsigned> pixels) : width_(width), pixels_(std::move(pixels)) {}
    unsigned at(int x, int y) const { return pixels_[size_t(y) * size_t(width_) + size_t(x)]; }
    // The card's ground.
    bool white(int x, int y) const { return channels(x, y, [](int r, int g, int b) { return r >= 250 && g >= 250 && b >= 250; }); }
    // A button's face: light grey, a shade off the card's white.
    bool face(int x, int y) const
    {
        return channels(x, y, [](int r, int g, int b) { return std::min({r, g, b}) >= 225 && std::max({r, g, b}) <= 250; });
    }
    // The SDK's accent (a chosen tab's line, a chosen pay way, a pay button that can be pressed).
    bool accent(int x, int y) const { return channels(x, y, [](int r, int, int b) { return b >= 150 && b > r + 50; }); }
    // A screen dimmed under a card.
    bool dimmed(int x, int y) const
    {
        return channels(x, y, [](int r, int g, int b) { return std::max({r, g, b}) <= 150 && std::max({r, g, b}) - std::min({r, g, b}) <= 20; });
    }
    // The game's dark heads-up bar.
    bool dark(int x, int y) const { return channels(x, y, [](int r, int g, int b) { return r < 80 && g < 80 && b < 120; }); }
    // The pixels of a rectangle, to tell whether it moved.
    std::vector<unsigned> area(int x, int y, int width, int height) const
    {
        std::vector<unsigned> part;
        for (int row = y; row < y + height; ++row)
            for (int column = x; column < x + width; ++column)
                part.push_back(at(column, row));
        return part;
    }

private:
    template <typename Test>
    bool channels(int x, int y, Test test) const
    {
        const unsigned p = at(x, y);
        return test(int(p >> 16), int((p >> 8) & 0xFF), int(p & 0xFF));
    }
    int width_;
    std::vector<unsigned> pixels_;
};

// Where a screen must hold still before it is tapped: a rectangle of the window.
struct Still {
    int x, y, width, height;
};

// Waits until the window shows what `shown` looks for and the rectangle `still` has not moved
// between two looks (a screen slid in, a list laid out), as a player waits for a screen before
// tapping it: a loaded machine may draw a screen late, or still be sliding it in. Reads the
// app's log on meanwhile; false when it never came within `seconds`.
bool waitForScreen(PlayerHands& hands, Child& app, PlayerHands::XWindow window, Still still,
                   const std::function<bool(const Picture&)>& shown, double seconds = 60)
{
    std::vector<unsigned> before;
    for (int look = 0; look < seconds * 10; ++look) {
        const PlayerHands::Geometry size = hands.geometry(window);
        std::vector<unsigned> pixels = hands.pixels(window, 0, 0, size.width, size.height);
        if (pixels.size() == size_t(size.width) * size_t(size.height) && size.width >= still.x + still.width &&
            size.height >= still.y + still.height) {
            Picture picture(size.width, std::move(pixels));
            std::vector<unsigned> now = picture.area(still.x, still.y, still.width, still.height);
            if (shown(picture) && now == before)
                return true;
            before = std::move(now);
        }
        app.waitForLine(std::regex("(?!)"), 0.1);
    }
    return false;
}

// The demo game's login through the SDK's login window, as a player does it on a new device:
// the account form, the operator's notice, the first sub-account. Sets the app's window.
void logInThroughTheLoginWindow(PlayerHands& hands, Child& app, const DemoStandIns& standIns,
                                PlayerHands::XWindow& window)
{
    ASSERT_FALSE(app.waitForLine(std::regex("demo: asking for the login"), 60).empty()) << app.output();
    // The login window asks for a proposed account name as it opens.
    ASSERT_TRUE(standIns.waitForPlatform("login/oneRegister", app)) << app.output();
    window = hands.shownMainWindow(app.pid());
    ASSERT_NE(window, 0u);
    const PlayerHands::Geometry size = hands.geometry(window);
    const int cx = size.width / 2, cy = size.height / 2;
    // The login card (and later the picker's) stands from 155 above the centre to 155 below.
    const Still card {cx - 150, cy - 140, 300, 280};
    ASSERT_TRUE(waitForScreen(hands, app, window, card, [&](const Picture& p) {
        return p.white(cx - 150, cy - kCardTop) && p.white(cx, cy - kCardTop) && p.white(cx + 150, cy - kCardTop);
    })) << app.output();

    // The account form: its tab, the account, the password, then the form's login button.
    hands.click(window, cx + kAccountTab.x, cy + kAccountTab.y);
    // The chosen tab's line has moved under the account tab.
    ASSERT_TRUE(waitForScreen(hands, app, window, card, [&](const Picture& p) {
        return p.accent(cx + kAccountTab.x, cy + kTabLine) && p.white(cx + kPhoneTab.x, cy + kTabLine);
    })) << app.output();
    hands.click(window, cx + kAccountField.x, cy + kAccountField.y);
    hands.press("ctrl+a");
    hands.type("demoplayer");
    hands.press("Return");
    hands.type("demo123");
    hands.click(window, cx + kLoginButton.x, cy + kLoginButton.y);
    std::optional<PlatformRequest> login = standIns.waitForPlatform("login/dologin", app);
    ASSERT_TRUE(login) << app.output();
    EXPECT_EQ(login->field("z"), "demoplayer");
    // The operator's notice comes first on a new device; then the sub-account picker.
    ASSERT_TRUE(standIns.waitForPlatform("Sdkmsg/getmsg", app)) << app.output();
    // The notice's card is smaller than the login card, its close button where the login
    // button was.
    ASSERT_TRUE(waitForScreen(hands, app, window, {cx - 150, cy - 110, 300, 220}, [&](const Picture& p) {
        return !p.white(cx, cy - kCardTop) && p.white(cx - 150, cy - 100) &&
               p.face(cx + kNoticeClose.x - 120, cy + kNoticeClose.y);
    })) << app.output();
    hands.click(window, cx + kNoticeClose.x, cy + kNoticeClose.y);
    ASSERT_TRUE(standIns.waitForPlatform("loginxiao/xiaohao", app)) << app.output();
    // The picker's first sub-account stands laid out where it is tapped.
    ASSERT_TRUE(waitForScreen(hands, app, window, card, [&](const Picture& p) {
        const int y = cy + kFirstSubAccount.y;
        return p.white(cx, cy - kCardTop) && p.face(cx - 120, y - 6) && p.face(cx - 120, y) && p.face(cx - 120, y + 6);
    })) << app.output();
    hands.click(window, cx + kFirstSubAccount.x, cy + kFirstSubAccount.y);
}

// The app on the demo game against the stand-in services, logged in through the login window.
class DemoAppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!getenv("DISPLAY"))
            GTEST_SKIP() << "needs a display (run under xvfb-run)";
        ASSERT_TRUE(hands.connected());
        child = std::make_unique<Child>(std::vector<std::string> {TOLVAN_APP_BIN});
        ASSERT_NO_FATAL_FAILURE(logInThroughTheLoginWindow(hands, *child, standIns, window));
    }

    PlayerHands hands;
    TempHome home;
    TestEnvironment environment;
    DemoStandIns standIns {environment};
    std::unique_ptr<Child> child;
    PlayerHands::XWindow window = 0;
};

using AppSdkLoginTest = DemoAppTest;
using AppSdkPurchaseTest = DemoAppTest;
using AppSdkUserCentreTest = DemoAppTest;

TEST_F(AppSdkLoginTest, TheDemoGamesLoginRoleReportAndLogoutGoThroughTheSdk)
{
    Child& app = *child;
    const PlayerHands::Geometry size = hands.geometry(window);
    const int cx = size.width / 2;

    // The game hears of the login, with the channel's user for the platform's sub-account.
    ASSERT_FALSE(app.waitForLine(std::regex("demo: loginCB game_uin=cu-demoplayer_1$"), 60).empty()) << app.output();
    std::optional<PlatformRequest> role = standIns.waitForPlatform("User/setRole", app);
    ASSERT_TRUE(role) << app.output();
    EXPECT_EQ(role->field("c"), "demo-role-1");
    EXPECT_EQ(role->field("xh"), "demoplayer_1");
    EXPECT_EQ(role->field("x"), "Demo Server");
    EXPECT_EQ(standIns.channelReceived(1005), 1u);
    // The login window handed the keyboard back: a key reaches the game without a click first.
    hands.press("x");
    ASSERT_FALSE(app.waitForLine(std::regex("demo: key x$"), 10).empty()) << app.output();

    // A tap on the game's lower half logs out: the platform hears of it and the login window
    // opens again. The game is logged in and has the keyboard: the login window is gone, and
    // its place in the window went with it, however late the window's next frame.
    // A tap the closing-gesture guard keeps (within the double-click time of the press that
    // closed the last screen) is tapped again.
    std::string loggingOut;
    for (int tap = 0; tap < 5 && loggingOut.empty(); ++tap) {
        hands.click(window, cx, size.height - 20);
        loggingOut = app.waitForLine(std::regex("demo: logging out$"), 6);
    }
    ASSERT_FALSE(loggingOut.empty()) << app.output();
    EXPECT_FALSE(app.waitForLine(std::regex("demo: logged out"), 30).empty()) << app.output();
    EXPECT_FALSE(app.waitForLine(std::regex("demo: asking for the login"), 30).empty()) << app.output();
    // After the game's lines: waiting for the service reads the app's log on.
    EXPECT_TRUE(standIns.waitForPlatform("login/logout", app)) << app.output();
    EXPECT_EQ(app.terminate(), 0) << app.output();
}

// Purchases from the demo game through the checkout: the app payment's order reaches the
// service with the game's price and the payment client's cashier opens over the game. Its
// pay button pays the order, which the service confirms before the result view tells of it,
// also when the service records the payment a few seconds late; its own way out comes back
// through our return address as a cancel. The game hears of each only once the player leaves
// the result view.
TEST_F(AppSdkPurchaseTest, TheDemoGamesPurchasesGoThroughTheCheckoutAndTheCashierBackToTheGame)
{
    Child& app = *child;
    ASSERT_FALSE(app.waitForLine(std::regex("demo: loginCB "), 60).empty()) << app.output();
    ASSERT_TRUE(standIns.waitForPlatform("User/setRole", app)) << app.output();
    const PlayerHands::Geometry size = hands.geometry(window);
    const int cx = size.width / 2, cy = size.height / 2;
    constexpr const char* kConfirmation = "Pay/getUserSuccess";

    struct Road {
        const char* name;
        bool pay;
        const char* heard;
        // The service answers this many questions about the payment before it has it.
        int unconfirmed;
    };
    const Road roads[] = {
        {"cancelled in the cashier", false, "cancelled payResult=4", 0},
        {"paid in the cashier", true, "paid payResult=0", 0},
        {"paid, recorded by the service three answers late", true, "paid payResult=0", 3},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        // The player buys (a tap on the game's upper half): the checkout opens with the pay ways.
        std::map<std::string, size_t> seen;
        // The game again, the last road's checkout gone (its bar was white).
        ASSERT_TRUE(waitForScreen(hands, app, window, {0, 0, 0, 0},
                                  [&](const Picture& p) { return p.dark(cx, 10) && !p.white(cx - 400, cy); }))
            << app.output();
        for (const char* path : {"PayBillion/getPayWayios", "AlipayappBillion/apppay", "pay/cashier",
                                  "pay/cashier/pay", kConfirmation})
            seen[path] = standIns.platformCount(path);
        const size_t heardBefore = app.output().size();
        // A tap within the double-click time of the one that closed the last road's result view
        // is the rest of that gesture, which the closing-gesture guard keeps from the game: the
        // player taps again until the game hears it. One purchase at a time: a tap while the
        // order is open buys nothing more.
        std::string buying;
        for (int tap = 0; tap < 5 && buying.empty(); ++tap) {
            hands.click(window, cx, size.height / 4);
            buying = app.waitForLine(std::regex("demo: buying demo.gems.60 orderId=(.+)$"), 6);
        }
        ASSERT_FALSE(buying.empty()) << app.output();
        const std::string gameOrder = buying.substr(buying.find("orderId=") + 8);
        ASSERT_TRUE(standIns.waitForPlatform("PayBillion/getPayWayios", app, 30, seen["PayBillion/getPayWayios"]))
            << app.output();
        // The pay ways laid out and one chosen: the pay button can be pressed.
        const int payX = size.width + kCheckoutPayButtonFromCorner.x, payY = size.height + kCheckoutPayButtonFromCorner.y;
        ASSERT_TRUE(waitForScreen(hands, app, window, {0, 250, size.width, 280},
                                  [&](const Picture& p) { return p.accent(payX, payY) && p.white(cx - 400, 10); }))
            << app.output();

        // The app payment, then the checkout's pay button: the order goes to the service and
        // the payment client's cashier opens over the game with the service's page.
        hands.click(window, cx, kAppPaymentWayTop);
        ASSERT_TRUE(waitForScreen(hands, app, window, {0, kAppPaymentWayTop - 20, size.width, 40}, [&](const Picture& p) {
            return p.accent(size.width + kChosenMarkFromRight, kAppPaymentWayTop) && p.accent(payX, payY);
        })) << app.output();
        hands.click(window, size.width + kCheckoutPayButtonFromCorner.x, size.height + kCheckoutPayButtonFromCorner.y);
        std::optional<PlatformRequest> order =
            standIns.waitForPlatform("AlipayappBillion/apppay", app, 30, seen["AlipayappBillion/apppay"]);
        ASSERT_TRUE(order) << app.output();
        EXPECT_EQ(order->field("p"), "6.00");
        ASSERT_TRUE(standIns.waitForPlatform("pay/cashier", app, 30, seen["pay/cashier"])) << app.output();
        // The cashier's page has loaded: its buttons stand under its amount.
        ASSERT_TRUE(waitForScreen(hands, app, window, {cx - 500, kCashierPayButtonTop - 10, 1000, 200},
                                  [&](const Picture& p) { return p.face(cx - 400, kCashierPayButtonTop); }))
            << app.output();

        if (road.pay) {
            // The cashier's pay button pays the order; the service confirms it to the checkout
            // and the result view tells of it.
            for (int i = 0; i < road.unconfirmed; ++i)
                standIns.scriptPlatform(kConfirmation, R"({"json": {"z": 0}})");
            hands.click(window, cx, kCashierPayButtonTop);
            ASSERT_TRUE(standIns.waitForPlatform("pay/cashier/pay", app, 30, seen["pay/cashier/pay"])) << app.output();
            ASSERT_TRUE(standIns.waitForPlatform(kConfirmation, app, 30, seen[kConfirmation] + road.unconfirmed))
                << app.output();
        } else {
            // Its close button is the player's cancel.
            hands.click(window, size.width + kCashierCloseFromCorner.x, kCashierCloseFromCorner.y);
        }
        // The result view over the dimmed checkout.
        ASSERT_TRUE(waitForScreen(hands, app, window, {cx - 140, cy - 72, 280, 145}, [&](const Picture& p) {
            return p.dimmed(cx - 400, cy) && p.white(cx, cy - 60) && p.face(cx + kResultBackToGame.x - 40, cy + kResultBackToGame.y);
        })) << app.output();
        // The checkout's "返回" lies under the result view's cover: a tap on it is no way out.
        // Had it closed the checkout, the game would hear of the order first, and the next tap
        // would land on the game's lower half, which logs out.
        hands.click(window, size.width + kCheckoutBackFromCorner.x, kCheckoutBackFromCorner.y);
        hands.click(window, cx + kResultBackToGame.x, cy + kResultBackToGame.y);
        EXPECT_FALSE(
            app.waitForLine(std::regex("demo: buyCB " + std::string(road.heard) + " orderId=" + gameOrder + "$"), 30)
                .empty())
            << app.output();
        const std::string heard = app.output().substr(heardBefore);
        EXPECT_EQ(heard.find("demo: buyCB"), heard.rfind("demo: buyCB")) << heard;
        EXPECT_EQ(heard.find("demo: logging out"), std::string::npos) << heard;
        // Nothing was paid on the way out, so nothing was confirmed; a paid order is asked
        // about until the service has it, and no more.
        EXPECT_EQ(standIns.platformCount(kConfirmation), seen[kConfirmation] + (road.pay ? road.unconfirmed + 1 : 0));
    }
    EXPECT_EQ(app.terminate(), 0) << app.output();
}

// A toast raised inside the user centre ("账号复制成功" from the account home's "复制") shows over
// it, in the window's pixels, not beneath it until the user centre closes.
TEST_F(AppSdkUserCentreTest, ToastsShowOverTheUserCentre)
{
    Child& app = *child;
    ASSERT_FALSE(app.waitForLine(std::regex("demo: loginCB "), 60).empty()) << app.output();
    ASSERT_TRUE(standIns.waitForPlatform("User/setRole", app)) << app.output();
    app.waitForLine(std::regex("(?!)"), 1);
    const PlayerHands::Geometry size = hands.geometry(window);

    // The floating button opens the user centre on its account home.
    hands.click(window, size.width + kFloatingButtonFromCorner.x, kFloatingButtonFromCorner.y);
    ASSERT_TRUE(standIns.waitForPlatform("sdkhomexiao/index", app)) << app.output();
    app.waitForLine(std::regex("(?!)"), 1.5);

    // Where the toast's box stands: a dark box with light text, before it fades.
    const int boxBottom = size.height - (size.height - kToastHeight) / 3;
    constexpr int kWidth = 80, kHeight = 24;
    const int left = size.width / 2 - kWidth / 2, top = boxBottom - kToastHeight / 2 - kHeight / 2;
    auto census = [&] {
        std::pair<int, int> darkAndLight;
        for (unsigned pixel : hands.pixels(window, left, top, kWidth, kHeight)) {
            const unsigned r = pixel >> 16, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
            darkAndLight.first += r < 60 && g < 60 && b < 60;
            darkAndLight.second += r > 200 && g > 200 && b > 200;
        }
        return darkAndLight;
    };
    // Reads the spot every tenth of a second until `shown` holds or `seconds` pass; a loaded
    // machine may be late with the user centre's slide and with the toast.
    auto watch = [&](double seconds, auto shown) {
        std::pair<int, int> seen = census();
        for (int tick = 0; !shown(seen) && tick < seconds * 10; ++tick) {
            app.waitForLine(std::regex("(?!)"), 0.1);
            seen = census();
        }
        return seen;
    };
    // The user centre's white page lies there first.
    const auto [darkBefore, lightBefore] = watch(15, [](auto seen) { return seen.second == kWidth * kHeight; });
    ASSERT_EQ(lightBefore, kWidth * kHeight) << darkBefore << " dark before the tap";

    // The toast comes at once and keeps most of its colour for well over a second.
    hands.click(window, kCopyAccount.x, kCopyAccount.y);
    const auto [dark, light] = watch(3, [](auto seen) { return seen.first > kWidth * kHeight / 3; });
    EXPECT_GT(dark, kWidth * kHeight / 3) << dark << " dark of " << kWidth * kHeight;
    EXPECT_GT(light, 0);
    EXPECT_EQ(app.terminate(), 0) << app.output();
}

} // namespace
} // namespace tolvan::test
