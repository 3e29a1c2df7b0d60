// The user centre against the stand-in platform server under Xvfb: the tab bar opened from
// the floating button and closed by back or logout, the account home filled from a scenario
// with each of its navigations and switches, its phone, real-name and reset forms (a double
// click on a button sending once), the three ledgers with paging and tab switches,
// reservations both ways, messages marked read and the sub-account manager.

#include "base/Base64.h"
#include "platformsdk/core/NBAccountRequests.h"
#include "platformsdk/core/NBEndpointTable.h"
#include "platformsdk/core/NBValue.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/ui/NBCountDown.h"
#include "platformsdk/ui/NBHelperButton.h"
#include "platformsdk/ui/LoadStateView.h"
#include "platformsdk/ui/NBLoginWebView.h"
#include "platformsdk/ui/NBPromptCard.h"
#include "platformsdk/ui/NBScreenHost.h"
#include "platformsdk/ui/NBUrlOpener.h"
#include "platformsdk/ui/NavController.h"
#include "platformsdk/ui/Page.h"
#include "platformsdk/ui/PagedListGestures.h"
#include "platformsdk/ui/PagedListPage.h"
#include "platformsdk/ui/UserCentreLayer.h"
#include "platformsdk/ui/tests/support/BusyGame.h"
#include "platformsdk/ui/tests/support/Pointer.h"
#include "platformsdk/ui/tests/support/ShownWidgets.h"
#include "platformsdk/ui/tests/support/StandInFixture.h"
#include "platformsdk/ui/tests/support/WindowPixels.h"
#include "platformsdk/usercentre/NBSuBangView.h"
#include "platformsdk/usercentre/NBSuBillVC.h"
#include "platformsdk/usercentre/NBSuForgetView.h"
#include "platformsdk/usercentre/NBSuJieView.h"
#include "platformsdk/usercentre/NBSuOrderVC.h"
#include "platformsdk/usercentre/NBSuPageOpeners.h"
#include "platformsdk/usercentre/NBSuRzView.h"
#include "platformsdk/usercentre/NBSuSubNameVC.h"
#include "platformsdk/usercentre/NBSuTabBarVC.h"
#include "platformsdk/usercentre/NBSuUserVC.h"
#include "platformsdk/ui/NBSuWebPage.h"
#include "platformsdk/ui/NBWebFailureView.h"
#include "platformsdk/ui/NBWebPage.h"
#include "platformsdk/usercentre/NBUserMsgVC.h"
#include "platformsdk/ui/SegmentBar.h"
#include "platformsdk/welfare/NBActivityVC.h"
#include "platformsdk/welfare/NBGiftVC.h"
#include "platformsdk/welfare/NBServerVC.h"
#include "platformsdk/welfare/NBSuWelfareVC.h"
#include "platformsdk/ui/NBText.h"
#include "platformsdk/ui/NBWebArguments.h"
#include "platform/BuildSettings.h"
#include "tools/testing/GtkTesting.h"

#include <glibmm/main.h>
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/clipboard.h>
#include <gtkmm/container.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/listboxrow.h>
#include <gtkmm/overlay.h>
#include <gtkmm/revealer.h>

#include <fstream>
#include <map>
#include <sstream>

using namespace tolvan;

namespace {

using Destination = NBSuPageOpeners::Destination;

constexpr int W = 480;
constexpr int H = 800;

void pumpFor(int ms)
{
    test::pumpUntil([] { return false; }, std::chrono::milliseconds(ms));
}

// Labels of that name (any label for an empty name) below `root`, in drawing order.
std::vector<Gtk::Label*> labelsNamed(Gtk::Widget& root, const std::string& name)
{
    std::vector<Gtk::Label*> found;
    std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& widget) {
        if (auto* label = dynamic_cast<Gtk::Label*>(&widget); label && (name.empty() || label->get_name() == name)) {
            found.push_back(label);
        }
        if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
            for (auto* child : container->get_children()) {
                walk(*child);
            }
        }
    };
    walk(root);
    return found;
}

std::vector<std::string> textsNamed(Gtk::Widget& root, const std::string& name)
{
    std::vector<std::string> texts;
    for (auto* label : labelsNamed(root, name)) {
        texts.push_back(label->get_text());
    }
    return texts;
}

// A page standing in for one built elsewhere (welfare, guides, coupons).
std::unique_ptr<Page> simplePage(const std::string& title)
{
    auto page = std::make_unique<Page>();
    page->setTitle(title);
    page->setContent(*Gtk::manage(new Gtk::Label(title)));
    return page;
}

class UserCentreTest : public test::StandInFixture {
protected:
    void SetUp() override
    {
        if (!openWindow(W, H)) {
            GTEST_SKIP() << "no display";
        }
        ShareVale& share = ShareVale::sharedInstance();
        share.setUserName(std::string("player"));
        share.setXiaohao_id(PlistValue());
        share.setXiaohao_nickName(std::string("小号1"));
        share.setIsHideSuspend(false);
        share.setIsNotAutoLogin(false);
        share.setIosWapBoxUrl(std::nullopt);
        NBSuPageOpeners::fillRows();
        for (Destination foreign : {Destination::Welfare, Destination::Strategy, Destination::Coupons}) {
            NBSuPageOpeners::set(foreign, nullptr);
        }
        NBUrlOpener::setHandler([this](const std::string& url) { opened.push_back(url); });
        nav = std::make_unique<NavController>();
        window.host->add(LayerHost::Layer::Presented, nav->widget());
    }

    void TearDown() override
    {
        UserCentreLayer::dismiss();
        UserCentreLayer::setRootFactory({});
        if (nav) {
            window.host->remove(nav->widget());
            nav.reset();
        }
        NBHelperButton::destroyShared();
        NBCountDown::setClock(nullptr);
        NBUrlOpener::setHandler({});
        LayerHost::setCurrent(nullptr);
    }

    // Logs in with the user centre installed and taps the floating button, as a player opens it.
    static NBSuTabBarVC* openFromFloatingButton()
    {
        NBSuTabBarVC::install();
        NBScreenHost::loginSucceeded({});
        NBHelperButton* button = NBHelperButton::shared();
        button->touchBegan();
        button->touchEnded();
        return dynamic_cast<NBSuTabBarVC*>(UserCentreLayer::root());
    }

    // The user centre has slid in over the game and holds still, as the player sees it.
    static bool slidIn(NBSuTabBarVC& tabs)
    {
        auto* revealer = dynamic_cast<Gtk::Revealer*>(tabs.widget().get_parent());
        return revealer && test::pumpUntil([&] { return revealer->get_child_revealed(); });
    }

    // A scenario file of the stand-in, added to what it plays.
    static void addScenario(const std::string& name)
    {
        std::ifstream file(test::LocalServer::sourcePath("tools/platformserver/scenarios/" + name));
        std::stringstream text;
        text << file.rdbuf();
        control("scenario", text.str());
    }

    // The user centre's scenario, logged in as its account ("demo", the gallery's).
    static void loadScenario()
    {
        addScenario("usercentre.json");
        ShareVale::sharedInstance().setUserName(std::string("demo"));
    }

    // Clicks the button showing `text` under `root` once it is in sight.
    static bool clickText(test::Pointer& pointer, Gtk::Widget& root, const std::string& text)
    {
        Gtk::Widget* button = nullptr;
        return test::pumpUntil([&] { return (button = test::shownButton(root, text)) != nullptr; }) &&
               pointer.clickOn(*button);
    }

    // The reply the next request to `path` gets.
    static void script(const std::string& path, const std::string& json)
    {
        control("script", R"({"path": ")" + path + R"(", "reply": {"json": )" + json + "}}");
    }

    // The next GET of `path` is answered with an HTTP error and the server's own page for it.
    static void scriptErrorPage(const std::string& path, int status)
    {
        std::string page = "<!DOCTYPE html><title>error " + std::to_string(status) + "</title><p>not found</p>";
        // Answered once the page is in view: a failure that came before would load again as the
        // page shows, and the second request would find no error scripted.
        control("script", R"({"path": ")" + path + R"(", "reply": {"delay_ms": 1000, "status": )" +
                              std::to_string(status) +
                              R"(, "content_type": "text/html; charset=utf-8", "raw_base64": ")" +
                              base64EncodeString(page.data(), page.size()) + R"("}})");
    }

    template <typename P> P& push(std::unique_ptr<P> page)
    {
        P& shown = *page;
        nav->push(std::move(page));
        return shown;
    }

    // A click with the pointer on the shown button of `page` (or below `root`) with that title.
    void clickButton(Page& page, const std::string& title) { clickButton(page.widget(), title); }
    void clickButton(Gtk::Widget& root, const std::string& title)
    {
        Gtk::Widget* button = nullptr;
        ASSERT_TRUE(test::pumpUntil([&] { return (button = test::shownButton(root, title)) != nullptr; })) << title;
        ASSERT_TRUE(test::Pointer(*window.overlay).clickOn(*button)) << title;
        pumpFor(100);
    }

    // Clicks the button with that title below `root`, which pushes a page on `stack`, and once
    // that page has slid in and holds still, the bar's "返回" on it, as a player comes back.
    bool openAndReturn(test::Pointer& pointer, Gtk::Widget& root, const std::string& title, NavController& stack)
    {
        const size_t depth = stack.depth();
        Gtk::Widget* button = nullptr;
        Gtk::Widget* back = nullptr;
        int x = 0;
        int y = 0;
        return test::pumpUntil([&] { return (button = test::shownButton(root, title)) != nullptr; }) &&
               pointer.clickOn(*button) && test::pumpUntil([&] { return stack.depth() == depth + 1; }) &&
               pointer.restingPoint(stack.top()->widget(), -1, -1, x, y) &&
               test::pumpUntil([&] { return (back = test::shownButton(stack.widget(), "返回")) != nullptr; }) &&
               pointer.clickOn(*back) && test::pumpUntil([&] { return stack.depth() == depth; });
    }

    bool toastShown(const std::string& text) const
    {
        auto shown = toasts();
        return std::find(shown.begin(), shown.end(), text) != shown.end();
    }

    std::unique_ptr<NavController> nav;
    std::vector<std::string> opened;
};

// --- Tab bar -------------------------------------------------------------------------------

TEST_F(UserCentreTest, FloatingButtonOpensFiveTabsWithTheTaskPageSigned)
{
    NBSuTabBarVC::install();
    NBSuPageOpeners::set(Destination::Welfare, [](const auto&) { return simplePage("福利"); });
    NBScreenHost::loginSucceeded({});
    NBHelperButton* button = NBHelperButton::shared();
    button->touchBegan();
    button->touchEnded();
    auto* tabs = dynamic_cast<NBSuTabBarVC*>(UserCentreLayer::root());
    ASSERT_NE(tabs, nullptr);
    std::vector<std::string> titles;
    for (int i = 0; i < NBSuTabBarVC::kTabCount; ++i) {
        titles.push_back(tabs->tabTitle(i));
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"我的", "福利", "任务", "攻略", "客服"}));
    EXPECT_EQ(tabs->selectedIndex(), 0);
    // A filled row makes its tab; the guides row is empty here, so its tab does nothing.
    tabs->selectTab(1);
    EXPECT_EQ(tabs->selectedIndex(), 1);
    EXPECT_EQ(tabs->navigation(1)->top()->title(), "福利");
    tabs->selectTab(3);
    EXPECT_EQ(tabs->selectedIndex(), 1);
    EXPECT_EQ(tabs->navigation(3), nullptr);

    // The task page: the signed logintime is the one in the address, and the stand-in serves it.
    tabs->selectTab(2);
    auto* task = dynamic_cast<NBSuWebPage*>(tabs->navigation(2)->top());
    ASSERT_NE(task, nullptr);
    ASSERT_TRUE(test::pumpUntil([] { return !received("Agreement/rw").empty(); }));
    auto query = received("Agreement/rw").front();
    EXPECT_EQ(query.at("username"), "player");
    EXPECT_EQ(query.at("device"), "ios");
    EXPECT_EQ(query.at("gameid"), "1001");
    std::string key = BuildSettings::get(NBWebArguments::kSignKeySetting);
    EXPECT_EQ(query.at("sign"), NBText::md5String("username=player&appkey=" + key + "&logintime=" + query.at("logintime")));
    auto* service = dynamic_cast<NBSuWebPage*>(tabs->navigation(4)->top());
    ASSERT_NE(service, nullptr);
    EXPECT_NE(service->url().find("sdkservicesdk/sdk_kefu_index?username=player&type=ios&cpsId="), std::string::npos);
}

TEST_F(UserCentreTest, QueryValuesArePercentEncodedAndSignedAsTheyAre)
{
    ShareVale& share = ShareVale::sharedInstance();
    share.setUserName(std::string("a&b#c=d 玩家"));
    std::string url = NBSuTabBarVC::taskUrl(share, "signkey", 1700000000);
    EXPECT_NE(url.find("Agreement/rw?username=a%26b%23c%3Dd%20%E7%8E%A9%E5%AE%B6&device=ios&imel="),
              std::string::npos)
        << url;
    EXPECT_NE(url.find("&logintime=1700000000&sign=" +
                       NBText::md5String("username=a&b#c=d 玩家&appkey=signkey&logintime=1700000000")),
              std::string::npos);
    EXPECT_NE(NBSuTabBarVC::serviceUrl(share).find("?username=a%26b%23c%3Dd%20%E7%8E%A9%E5%AE%B6&type=ios"),
              std::string::npos);
}

TEST_F(UserCentreTest, LogoutFromTheHomeLogsOutForRealOnce)
{
    NBSuTabBarVC::install();
    std::vector<std::pair<std::string, std::string>> failures;
    ShareVale& share = ShareVale::sharedInstance();
    share.setLoginStyle(1);
    share.setPassWord(std::string("secret1"));
    NBScreenHost::loginSucceeded([&](const std::string& message, const std::string& code) {
        failures.emplace_back(message, code);
    });
    NBHelperButton* button = NBHelperButton::shared();
    ASSERT_TRUE(button->isTimerRunning());
    button->touchBegan();
    button->touchEnded();
    auto* tabs = dynamic_cast<NBSuTabBarVC*>(UserCentreLayer::root());
    ASSERT_NE(tabs, nullptr);
    // Closing the tab bar itself is refused until a logout asks for it.
    tabs->dismiss();
    pumpFor(100);
    EXPECT_TRUE(UserCentreLayer::isPresented());

    tabs->home()->doLogout();
    tabs->home()->doLogout();
    ASSERT_TRUE(test::pumpUntil([] { return !UserCentreLayer::isPresented(); }));
    EXPECT_EQ(failures, (std::vector<std::pair<std::string, std::string>>{{"注销", "-9"}}));
    EXPECT_FALSE(button->isTimerRunning());
    EXPECT_FALSE(button->isVisible());
    // The next login window must not sign the same account back in.
    EXPECT_EQ(share.loginStyle(), 2u);
    EXPECT_FALSE(share.passWord().has_value());
}

TEST_F(UserCentreTest, BackAtATabRootClosesAndBringsTheButtonBackUnlessHidden)
{
    // The fixture's own stack is no screen of this test: it would cover the game.
    nav->widget().hide();
    NBSuTabBarVC::install();
    NBScreenHost::loginSucceeded({});
    for (bool hidden : {false, true}) {
        ShareVale::sharedInstance().setIsHideSuspend(hidden);
        NBHelperButton* button = NBHelperButton::shared();
        button->touchBegan();
        button->touchEnded();
        auto* tabs = dynamic_cast<NBSuTabBarVC*>(UserCentreLayer::root());
        ASSERT_NE(tabs, nullptr);
        EXPECT_FALSE(button->isVisible());
        tabs->home()->goBack();
        ASSERT_TRUE(test::pumpUntil([] { return !UserCentreLayer::isPresented(); }));
        // The button comes back as the user centre's layer goes.
        EXPECT_TRUE(test::pumpUntil([&] { return button->isVisible() == !hidden; })) << hidden;
    }
}

TEST_F(UserCentreTest, ToastsStandAboveTheUserCentre)
{
    loadScenario();
    test::Pointer pointer(*window.overlay);
    auto* tabs = openFromFloatingButton();
    ASSERT_NE(tabs, nullptr);
    ASSERT_TRUE(test::pumpUntil([&] { return tabs->home()->text("nickL") == "星河旅人"; }));
    ASSERT_TRUE(slidIn(*tabs));
    Gtk::Widget* copy = test::shownButton(tabs->widget(), "复制");
    ASSERT_NE(copy, nullptr);
    ASSERT_TRUE(pointer.clickOn(*copy));
    Gtk::Widget* toast = nullptr;
    ASSERT_TRUE(test::pumpUntil([&] {
        for (Gtk::Widget* layer : window.host->layers()) {
            if (!toast) {
                toast = test::shownWithClass(*layer, "nb-toast");
            }
        }
        return toast != nullptr;
    }));
    // Before its fade: the player sees a dark box with light text where the toast stands.
    ASSERT_TRUE(test::WindowPixels::drawn(*toast));
    auto seen = test::WindowPixels::census(*toast);
    EXPECT_GT(seen.dark, seen.total / 2) << seen.dark << " of " << seen.total;
    EXPECT_GT(seen.light, 0);
}

TEST_F(UserCentreTest, EveryTabHasABackControlThatClosesTheUserCentre)
{
    // The fixture's own stack is no screen of this test: it would cover the game.
    nav->widget().hide();
    loadScenario();
    NBSuPageOpeners::fillRows();
    NBSuTabBarVC::install();
    NBScreenHost::loginSucceeded({});
    test::Pointer pointer(*window.overlay);
    NBHelperButton* button = NBHelperButton::shared();
    for (int tab = 0; tab < NBSuTabBarVC::kTabCount; ++tab) {
        button->touchBegan();
        button->touchEnded();
        auto* tabs = dynamic_cast<NBSuTabBarVC*>(UserCentreLayer::root());
        ASSERT_NE(tabs, nullptr);
        ASSERT_TRUE(slidIn(*tabs));
        Gtk::Widget* tabButton = test::shownButton(tabs->widget(), tabs->tabTitle(tab));
        ASSERT_NE(tabButton, nullptr) << tab;
        ASSERT_TRUE(pointer.clickOn(*tabButton));
        ASSERT_EQ(tabs->selectedIndex(), tab);
        pumpFor(300);
        Gtk::Widget* back = test::shownButton(tabs->navigation(tab)->widget(), "返回");
        ASSERT_NE(back, nullptr) << tabs->tabTitle(tab);
        EXPECT_FALSE(button->isVisible());
        ASSERT_TRUE(pointer.clickOn(*back));
        ASSERT_TRUE(test::pumpUntil([] { return !UserCentreLayer::isPresented(); })) << tabs->tabTitle(tab);
        EXPECT_TRUE(test::pumpUntil([&] { return button->isVisible(); })) << tab;
    }
}

// What the player sees of a pill segment: its fill in the accent colour, and its title in
// light pixels over it.
struct SegmentLook {
    int accent = 0;
    int light = 0;
};

SegmentLook lookOf(Gtk::Widget& segment)
{
    return {test::WindowPixels::count(segment, [](test::Rgb p) { return p.b > 200 && p.r < 130 && p.g < 90; }),
            test::WindowPixels::count(segment, [](test::Rgb p) { return p.brightness() > 235; })};
}

// The welfare tab's segments and the gift page's categories, with every bundle of the user
// centre installed as in the app: the chosen segment is filled and its title stands out.
TEST_F(UserCentreTest, PillSegmentsAnswerThePointerAndShowTheChosenTitle)
{
    NBSuPageOpeners::fillRows();
    test::Pointer pointer(*window.overlay);
    auto* tabs = openFromFloatingButton();
    ASSERT_NE(tabs, nullptr);
    ASSERT_TRUE(slidIn(*tabs));
    Gtk::Widget* welfareTab = test::shownButton(tabs->widget(), "福利");
    ASSERT_NE(welfareTab, nullptr);
    ASSERT_TRUE(pointer.clickOn(*welfareTab));
    auto* welfare = dynamic_cast<NBSuWelfareVC*>(tabs->navigation(1)->top());
    ASSERT_NE(welfare, nullptr);
    auto checkBar = [&](SegmentBar& bar, int chosen) {
        pumpFor(300);
        ASSERT_TRUE(test::WindowPixels::drawn(bar.widget()));
        for (int i = 0; i < bar.count(); ++i) {
            Gtk::Widget* segment = test::shownButton(bar.widget(), bar.title(i));
            ASSERT_NE(segment, nullptr) << bar.title(i);
            SegmentLook look = lookOf(*segment);
            int area = segment->get_allocated_width() * segment->get_allocated_height();
            if (i == chosen) {
                EXPECT_GT(look.accent, area / 2) << bar.title(i);
                EXPECT_GT(look.light, 20) << bar.title(i);
            } else {
                // At most the bar's own border where it runs past the segment's corner.
                EXPECT_LT(look.accent, area / 20) << bar.title(i);
            }
        }
    };
    SegmentBar& bar = welfare->segments();
    checkBar(bar, 0);
    for (int chosen : {1, 3, 2}) {
        Gtk::Widget* segment = test::shownButton(bar.widget(), bar.title(chosen));
        ASSERT_NE(segment, nullptr);
        ASSERT_TRUE(pointer.clickOn(*segment));
        EXPECT_EQ(bar.selected(), chosen);
        EXPECT_EQ(welfare->shownIndex(), chosen);
        checkBar(bar, chosen);
    }
    // The gift page's categories, on the page the last click opened.
    ASSERT_NE(welfare->giftPage(), nullptr);
    SegmentBar& categories = welfare->giftPage()->categoryBar();
    ASSERT_TRUE(test::pumpUntil([&] { return categories.count() > 1; }));
    Gtk::Widget* second = test::shownButton(categories.widget(), categories.title(1));
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(pointer.clickOn(*second));
    EXPECT_EQ(categories.selected(), 1);
    checkBar(categories, 1);
}

// --- Web pages ---------------------------------------------------------------------------

namespace {

// The SDK's failure view standing below `root`, or null.
Gtk::Widget* failureViewIn(Gtk::Widget& root)
{
    return test::findShown(root, [](Gtk::Widget& w) { return w.get_name() == "NBWebFailureView"; });
}

// The SDK's failure view with its words over `page`'s web view, and none of the server's page.
bool showsFailureInstead(NBSuWebPage& page)
{
    Gtk::Widget* view = failureViewIn(page.widget());
    return view && page.web().isFailureShown() && test::shownButton(*view, NBWebFailureView::kBackText) &&
           !textsNamed(*view, "").empty() && textsNamed(*view, "").front() == NBWebFailureView::kLoadFailedText &&
           page.web().documentTitle().find("error") == std::string::npos;
}

} // namespace

// The customer-service tab answered with 404 or 500: the failure view stands where the server's
// error text would, its "返回" closes the user centre, and the tab shown again once the service
// answers shows the page.
TEST_F(UserCentreTest, ServiceTabAnsweredWithAnHttpErrorShowsTheFailureView)
{
    loadScenario();
    for (int status : {404, 500}) {
        scriptErrorPage(NBSuTabBarVC::kServicePath, status);
        auto* tabs = openFromFloatingButton();
        ASSERT_NE(tabs, nullptr);
        ASSERT_TRUE(slidIn(*tabs));
        clickButton(tabs->widget(), "客服");
        auto* service = dynamic_cast<NBSuWebPage*>(tabs->navigation(4)->top());
        ASSERT_NE(service, nullptr);
        ASSERT_TRUE(test::pumpUntil([&] { return showsFailureInstead(*service); }, std::chrono::seconds(20))) << status;
        pumpFor(300);
        EXPECT_TRUE(showsFailureInstead(*service)) << status;

        if (status == 500) {
            // The player looks at the home and comes back: the service answers now.
            clickButton(tabs->widget(), "我的");
            clickButton(tabs->widget(), "客服");
            ASSERT_TRUE(test::pumpUntil([&] { return service->web().documentTitle() == "客服"; },
                                        std::chrono::seconds(20)));
            EXPECT_FALSE(service->web().isFailureShown());
            tabs->home()->goBack();
        } else {
            clickButton(*failureViewIn(service->widget()), NBWebFailureView::kBackText);
        }
        ASSERT_TRUE(test::pumpUntil([] { return !UserCentreLayer::isPresented(); })) << status;
    }
}

// An article pushed over a page, answered with 404 or 500: the failure view, whose "返回" pops
// the article.
TEST_F(UserCentreTest, PushedArticleAnsweredWithAnHttpErrorShowsTheFailureView)
{
    push(simplePage("攻略"));
    for (int status : {404, 500}) {
        scriptErrorPage("Sdkdetail/article", status);
        NBSuWebPage* article =
            NBSuWebPage::push(nav.get(), "攻略详情", server->url("/sdkapicoupon2/Sdkdetail/article?id=3"));
        ASSERT_NE(article, nullptr);
        ASSERT_TRUE(test::pumpUntil([&] { return showsFailureInstead(*article); }, std::chrono::seconds(20))) << status;
        pumpFor(300);
        EXPECT_TRUE(showsFailureInstead(*article)) << status;
        clickButton(*failureViewIn(article->widget()), NBWebFailureView::kBackText);
        ASSERT_TRUE(test::pumpUntil([&] { return nav->depth() == 1; })) << status;
    }
}

// --- Account home --------------------------------------------------------------------------

TEST_F(UserCentreTest, HomeIsFilledFromTheScenario)
{
    loadScenario();
    auto& home = push(std::make_unique<NBSuUserVC>());
    ASSERT_TRUE(test::pumpUntil([&] { return home.text("nickL") == "星河旅人"; }));
    const std::pair<const char*, const char*> shown[] = {
        {"nameL", "账号：demo"},       {"xiaohao_nickL", "小号名：小号1"}, {"ptbL", "128.5"},
        {"djqL", "30"},               {"xinL", "12"},                   {"couponMoneyL", "￥45"},
        {"couponNumL", "共3张"},      {"msgNumL", "3"},                 {"mobileTitleL", "更换手机号"},
        {"mobileL", "138****5678"},   {"rzL", "未认证"},                {"versionL", "3"},
    };
    for (const auto& [outlet, text] : shown) {
        EXPECT_EQ(home.text(outlet), text) << outlet;
    }
    EXPECT_TRUE(home.isShown("msgNumL"));
    EXPECT_FALSE(home.isShown("vipPic"));
    EXPECT_EQ(home.payPicLeft(), 5);
    // No sub-account chosen: the key is left out.
    auto request = received("sdkhomexiao/index").front();
    EXPECT_EQ(request.count("xiaohao_id"), 0u);
    EXPECT_EQ(request.at("username"), "demo");
    EXPECT_EQ(request.at("gid"), "1001");
}

// Any other account sees its own home, not the scenario's: one registered here its name,
// nothing on any balance (the checkout says the same), and the phone and real name it has;
// "复制" copies its own name.
TEST_F(UserCentreTest, ARegisteredAccountSeesItsOwnHome)
{
    loadScenario();
    bool registered = false;
    NBAccountRequests::registerNewWithUsername(
        "newbie1", "pass123", [&](const RegisterResult&) { registered = true; }, nullptr);
    ASSERT_TRUE(test::pumpUntil([&] { return registered; }));
    std::optional<std::string> byPhone;
    NBAccountRequests::doPhoneYzmLoginWithNumber(
        "13900001111", "123456", [&](const LoginResult& login) { byPhone = NBValue::textValue(login.userName); },
        nullptr);
    ASSERT_TRUE(test::pumpUntil([&] { return byPhone.has_value(); }));
    ASSERT_EQ(*byPhone, "13900001111");
    ShareVale::sharedInstance().setUserName(*byPhone);
    bool verified = false;
    NBAccountRequests::postRealNameToServerWithRealName(
        "张三", "110101199001011234", [&](const RealNameResult&) { verified = true; }, nullptr);
    ASSERT_TRUE(test::pumpUntil([&] { return verified; }));

    struct Case {
        const char* user;
        const char* mobileTitle;
        const char* mobile;
        const char* realName;
    };
    for (const Case& c : {Case{"newbie1", "手机绑定", "去绑定", "未认证"},
                          Case{"13900001111", "更换手机号", "139****1111", "已认证"}}) {
        SCOPED_TRACE(c.user);
        ShareVale::sharedInstance().setUserName(std::string(c.user));
        auto& home = push(std::make_unique<NBSuUserVC>());
        ASSERT_TRUE(test::pumpUntil([&] { return home.text("nameL") == std::string("账号：") + c.user; }));
        const std::pair<const char*, std::string> shown[] = {
            {"nickL", "昵称"},           {"ptbL", "0"},           {"djqL", "0"},
            {"xinL", "0"},               {"couponMoneyL", "￥0"}, {"couponNumL", "共0张"},
            {"mobileTitleL", c.mobileTitle}, {"mobileL", c.mobile}, {"rzL", c.realName},
        };
        for (const auto& [outlet, text] : shown) {
            EXPECT_EQ(home.text(outlet), text) << outlet;
        }
        EXPECT_FALSE(home.isShown("msgNumL"));
        PlistValue payWays = post("PayBillion/getPayWayios", std::string("zz=") + c.user);
        EXPECT_EQ(payWays.find("zuv") ? payWays.find("zuv")->toString() : "", "0");

        Gtk::Widget* copy = test::shownButton(home.widget(), "复制");
        ASSERT_NE(copy, nullptr);
        Gtk::Clipboard::get()->set_text("");
        ASSERT_TRUE(test::Pointer(*window.overlay).clickOn(*copy));
        ASSERT_TRUE(test::pumpUntil([] { return !Gtk::Clipboard::get()->wait_for_text().empty(); }));
        EXPECT_EQ(Gtk::Clipboard::get()->wait_for_text(), std::string("账号：") + c.user + "\n小号1");
        nav->pop();
        pumpFor(300);
    }
    // Unbound, the number it registered with does not come back.
    PlistValue unbound = post("Sdkhome/jiebang", "username=13900001111&code=123456");
    EXPECT_EQ(unbound.find("a") ? unbound.find("a")->toString() : "", "1");
    auto& home = push(std::make_unique<NBSuUserVC>());
    ASSERT_TRUE(test::pumpUntil([&] { return home.text("nameL") == "账号：13900001111"; }));
    EXPECT_EQ(home.text("mobileL"), "去绑定");
}

TEST_F(UserCentreTest, HomeReloadsOnReturnAndKeepsItsValuesOnARefusal)
{
    ShareVale::sharedInstance().setXiaohao_id(PlistValue(int64_t(7)));
    script("sdkhomexiao/index", R"({"a": 1, "c": {"uinfo": {"nicename": "", "vippic": "http://127.0.0.1:1/v.png",
        "user_login": "player", "weidu": 0, "ismobile": 0, "id_card": 1}, "coupon": {"money": "0", "count": "0"}}})");
    auto& home = push(std::make_unique<NBSuUserVC>());
    ASSERT_TRUE(test::pumpUntil([&] { return home.text("nameL") == "账号：player"; }));
    EXPECT_EQ(home.text("nickL"), "昵称");
    EXPECT_TRUE(home.isShown("vipPic"));
    EXPECT_EQ(home.payPicLeft(), 60);
    EXPECT_FALSE(home.isShown("msgNumL"));
    EXPECT_EQ(home.text("mobileL"), "去绑定");
    EXPECT_EQ(home.text("rzL"), "已认证");
    EXPECT_EQ(received("sdkhomexiao/index").front().at("xiaohao_id"), "7");

    // Back from a pushed page, once it has slid in over the home: a new load, here refused,
    // which leaves the page as it was.
    script("sdkhomexiao/index", R"({"a": 0, "b": "请稍后再试"})");
    test::Pointer pointer(*window.overlay);
    ASSERT_TRUE(openAndReturn(pointer, home.widget(), "平台币", *nav));
    ASSERT_TRUE(test::pumpUntil([] { return received("sdkhomexiao/index").size() == 2; }));
    ASSERT_TRUE(test::pumpUntil([&] { return toastShown("请稍后再试"); }));
    EXPECT_EQ(home.text("nameL"), "账号：player");
}

// While its first load is out the home says that it waits, over the account's place, and its
// "返回" stays in reach. What a load fills in (the unread badge, the VIP badge, the service's
// pictures, each larger than its place) moves no row when it arrives, nor does a reload that
// takes the badges away.
TEST_F(UserCentreTest, HomeWaitsVisiblyAndItsRowsKeepTheirPlaces)
{
    const std::string picture = server->url("/sdkapicoupon2/Public/head.png");
    auto reply = [&](int unread, bool vip) {
        return R"({"a": 1, "b": "", "c": {"uinfo": {"nicename": "星河旅人", "avatar": ")" + picture +
               R"(", "vippic": ")" + (vip ? picture : "") + R"(", "paypic": ")" + picture +
               R"(", "user_login": "player", "money": "128.5", "djq": "30", "starcoin": "12", "ismobile": 1,
               "mobile": "138****5678", "id_card": 1, "weidu": )" + std::to_string(unread) +
               R"(}, "coupon": {"money": "45", "count": "3"}}})";
    };
    auto shownText = [](Gtk::Widget& root, const std::string& text) {
        return test::findShown(root, [&](Gtk::Widget& w) {
                   auto* label = dynamic_cast<Gtk::Label*>(&w);
                   return label && label->get_text() == text && label->get_allocated_height() > 5;
               }) != nullptr;
    };
    // Where each row's caption lies on the page; empty until every one is laid out.
    const char* const captions[] = {"游戏盒子", "消息中心", "领取抵扣券", "小号管理", "实名认证",
                                    "修改密码", "显示悬浮窗", "自动登录", "版本号", "退出登录"};
    auto places = [&](NBSuUserVC& home) {
        std::vector<std::pair<int, int>> at;
        for (const char* caption : captions) {
            Gtk::Widget* row = test::shownButton(home.widget(), caption);
            int x = 0;
            int y = 0;
            if (!row || row->get_allocated_height() <= 1 || !row->translate_coordinates(home.widget(), 0, 0, x, y))
                return std::vector<std::pair<int, int>>();
            at.emplace_back(x, y);
        }
        return at;
    };
    // The service's pictures (an orange disc) that have arrived on the page.
    auto picturesIn = [](Gtk::Widget& root) {
        std::vector<Gtk::Image*> found;
        std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& widget) {
            auto* image = dynamic_cast<Gtk::Image*>(&widget);
            Glib::RefPtr<Gdk::Pixbuf> pixbuf = image ? image->get_pixbuf() : Glib::RefPtr<Gdk::Pixbuf>();
            if (pixbuf && pixbuf->get_n_channels() >= 3) {
                const guint8* p = pixbuf->get_pixels() + (pixbuf->get_height() / 10) * pixbuf->get_rowstride() +
                                  (pixbuf->get_width() / 2) * pixbuf->get_n_channels();
                if (p[0] > 200 && p[1] > 100 && p[1] < 180 && p[2] < 60)
                    found.push_back(image);
            }
            if (auto* container = dynamic_cast<Gtk::Container*>(&widget))
                for (auto* child : container->get_children())
                    walk(*child);
        };
        walk(root);
        return found;
    };
    // Frames drawn from now on: a frame after a change has laid the page out with it.
    auto framesLater = [](Gtk::Widget& widget, int frames) {
        int ticks = 0;
        guint id = widget.add_tick_callback([&](const Glib::RefPtr<Gdk::FrameClock>&) { return ++ticks < frames; });
        bool drawn = test::pumpUntil([&] { return ticks >= frames; });
        if (!drawn)
            widget.remove_tick_callback(id);
        return drawn;
    };
    test::Pointer pointer(*window.overlay);
    nav->push(simplePage("游戏"));

    holdAnswers("sdkhomexiao/index", reply(3, true));
    auto& home = push(std::make_unique<NBSuUserVC>());
    ASSERT_TRUE(test::pumpUntil([] { return received("sdkhomexiao/index").size() == 1; }));
    ASSERT_TRUE(test::pumpUntil([&] { return shownText(home.widget(), LoadStateView::kWaitingText); }));
    EXPECT_TRUE(home.isWaitShown());
    EXPECT_FALSE(home.isLoaded());
    std::vector<std::pair<int, int>> before;
    ASSERT_TRUE(test::pumpUntil([&] { return !(before = places(home)).empty(); }));

    release("sdkhomexiao/index");
    ASSERT_TRUE(test::pumpUntil([&] { return home.isLoaded() && !home.isWaitShown(); }));
    EXPECT_FALSE(shownText(home.widget(), LoadStateView::kWaitingText));
    EXPECT_EQ(home.text("nickL"), "星河旅人");
    EXPECT_TRUE(home.isShown("msgNumL"));
    EXPECT_TRUE(home.isShown("vipPic"));
    // The avatar, the VIP and the recharge badges.
    ASSERT_TRUE(test::pumpUntil([&] { return picturesIn(home.widget()).size() == 3; }));
    ASSERT_TRUE(framesLater(home.widget(), 3));
    EXPECT_EQ(places(home), before);
    for (Gtk::Image* image : picturesIn(home.widget())) {
        int width = 0;
        int height = 0;
        image->get_size_request(width, height);
        EXPECT_LE(image->get_pixbuf()->get_width(), width);
        EXPECT_LE(image->get_pixbuf()->get_height(), height);
    }

    // Back from a ledger: the reload takes both badges away, and nothing moves either.
    script("sdkhomexiao/index", reply(0, false));
    ASSERT_TRUE(openAndReturn(pointer, home.widget(), "平台币", *nav));
    ASSERT_TRUE(test::pumpUntil([&] { return !home.isShown("msgNumL") && !home.isShown("vipPic"); }));
    EXPECT_FALSE(home.isWaitShown());
    ASSERT_TRUE(framesLater(home.widget(), 3));
    EXPECT_EQ(places(home), before);
    nav->pop();
    ASSERT_TRUE(test::pumpUntil([&] { return nav->depth() == 1; }));

    // A home that waits is left by its "返回".
    holdAnswers("sdkhomexiao/index", reply(0, false));
    auto& waiting = push(std::make_unique<NBSuUserVC>());
    ASSERT_TRUE(test::pumpUntil([&] { return shownText(waiting.widget(), LoadStateView::kWaitingText); }));
    clickButton(waiting, "返回");
    EXPECT_TRUE(test::pumpUntil([&] { return nav->depth() == 1; }));
    release("sdkhomexiao/index");
}

// A home whose first load fails (the service stopped, or refusing) shows the failure view, no
// figure or account state, and offers no form; the home shown again once the service answers
// shows the account.
TEST_F(UserCentreTest, HomeThatNeverLoadedShowsTheFailureUntilALoadSucceeds)
{
    // The suite's stand-in, back where it was however the test ends.
    const int port = server->port();
    auto restart = [port] {
        if (!server) {
            server = std::make_unique<test::LocalServer>(std::vector<std::string>{
                "python3", test::LocalServer::sourcePath("tools/platformserver/server.py"), "--table", test::kWireTable,
                "--port", std::to_string(port)});
        }
    };
    struct Guard {
        std::function<void()> atEnd;
        ~Guard() { atEnd(); }
    } guard{restart};
    struct Row {
        const char* failure;
        std::function<void()> fail;
        std::function<void()> mend;
        const char* toast;
    } rows[] = {
        {"refused", [] { script("sdkhomexiao/index", R"({"a": 0, "b": "请稍后再试"})"); }, [] {},
         "请稍后再试"},
        {"stopped", [] { server.reset(); }, restart, "服务器错误"},
    };
    test::Pointer pointer(*window.overlay);
    for (const Row& row : rows) {
        loadScenario();
        row.fail();
        auto* tabs = openFromFloatingButton();
        ASSERT_NE(tabs, nullptr);
        NBSuUserVC& home = *tabs->home();
        ASSERT_TRUE(test::pumpUntil([&] { return toastShown(row.toast); })) << row.failure;
        ASSERT_TRUE(slidIn(*tabs));
        for (const char* outlet : {"ptbL", "djqL", "xinL", "mobileL", "rzL", "nameL", "couponNumL"}) {
            EXPECT_EQ(home.text(outlet), "") << row.failure << " " << outlet;
        }
        // A click where the phone row stands offers no form.
        Gtk::Widget* phoneRow = labelsNamed(home.widget(), "mobileTitleL").front();
        ASSERT_TRUE(pointer.clickOn(*phoneRow));
        pumpFor(200);
        EXPECT_EQ(home.bangView(), nullptr) << row.failure;
        EXPECT_FALSE(home.hasCover());
        EXPECT_TRUE(home.isFailureShown());
        Gtk::Widget* view = failureViewIn(home.widget());
        ASSERT_NE(view, nullptr) << row.failure;
        EXPECT_EQ(textsNamed(*view, "").front(), NBWebFailureView::kLoadFailedText);

        // The service answers again; the player looks at another tab and comes back.
        row.mend();
        loadScenario();
        clickButton(tabs->widget(), "任务");
        clickButton(tabs->widget(), "我的");
        ASSERT_TRUE(test::pumpUntil([&] { return home.text("ptbL") == "128.5"; })) << row.failure;
        EXPECT_FALSE(home.isFailureShown());
        EXPECT_EQ(home.text("mobileL"), "138****5678");
        EXPECT_EQ(home.text("rzL"), "未认证");
        tabs->home()->goBack();
        ASSERT_TRUE(test::pumpUntil([] { return !UserCentreLayer::isPresented(); }));
    }
}

// The stand-in as the demo starts it: the README's account logs in verified, its home shows
// the balance the checkout and the balance request give and its verified state, and every
// list the screens ask for answers.
TEST_F(UserCentreTest, DemoStandInGivesOneAccountTheSameFiguresEverywhere)
{
    test::LocalServer demo({"python3", test::LocalServer::sourcePath("tools/platformserver/server.py"), "--table",
                            test::kWireTable, "--demo"});
    setenv("TOLVAN_PLATFORM_SERVICE_URL", demo.url("/").c_str(), 1);
    auto ask = [&](const std::string& path, const std::string& form) {
        HttpRequest request{"POST", demo.url("/sdkapicoupon2/" + path)};
        request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
        request.body = form;
        HttpResponse response = HttpClient::sendBlocking(request);
        EXPECT_EQ(response.status, 200) << path;
        return NBJson::parse(response.body);
    };
    auto field = [](const PlistValue& reply, const char* key) {
        return reply.find(key) ? reply.find(key)->toString() : std::string();
    };
    PlistValue login = ask("login/dologin", "z=demoplayer&b=demo123");
    EXPECT_EQ(field(login, "z"), "1");
    EXPECT_EQ(field(login, "nrz"), "1");
    std::string payWayBalance = field(ask("PayBillion/getPayWayios", "zz=demoplayer&z=2001&b=1001"), "zuv");
    std::string balance = field(ask("Ttbpay/getZUV", "z=2001&b=demoplayer"), "b");
    EXPECT_FALSE(balance.empty());
    EXPECT_EQ(payWayBalance, balance);

    // Orders paid from each balance take from it: the home, the pay ways and the balance
    // request show what is left; more than is left is refused.
    struct Payment {
        const char* path;
        const char* amount;
        const char* outlet;
        const char* left;
    };
    for (const Payment& pay : {Payment{"TtbpayBillion/ttbnew", "57", "ptbL", "1223"},
                               Payment{"TtbpayBillion/djqpay", "10", "djqL", "25.50"},
                               Payment{"TtbpayBillion/starcoinpay", "2.3", "xinL", "10.0"}}) {
        EXPECT_EQ(field(ask(pay.path, std::string("f=demoplayer&b=") + pay.amount), "z"), "1") << pay.path;
        EXPECT_EQ(field(ask(pay.path, "f=demoplayer&b=100000"), "z"), "2") << pay.path;
    }
    std::string left = field(ask("Ttbpay/getZUV", "z=2001&b=demoplayer"), "b");
    EXPECT_EQ(left, "1223");
    EXPECT_EQ(field(ask("PayBillion/getPayWayios", "zz=demoplayer&z=2001&b=1001"), "zuv"), left);

    ShareVale::sharedInstance().setUserName(std::string("demoplayer"));
    ShareVale::sharedInstance().setXiaohao_id(PlistValue());
    auto& home = push(std::make_unique<NBSuUserVC>());
    ASSERT_TRUE(test::pumpUntil([&] { return home.text("nameL") == "账号：demoplayer"; }));
    EXPECT_EQ(home.text("ptbL"), left);
    EXPECT_EQ(home.text("djqL"), "25.50");
    EXPECT_EQ(home.text("xinL"), "10.0");
    EXPECT_EQ(home.text("rzL"), "已认证");

    // The coupons the home counts are the usable ones "我的抵扣券" lists; each tab has its own.
    std::map<std::string, std::vector<std::string>> tabs;
    for (const char* status : {"1", "2", "0"}) {
        PlistValue coupons = ask("Sdkhomexiao/mycoupon", std::string("username=demoplayer&pagecode=1&status=") + status);
        ASSERT_NE(coupons.find("lists"), nullptr) << status;
        for (const auto& coupon : *coupons.find("lists")->array()) {
            tabs[status].push_back(field(coupon, "cid"));
        }
        if (std::string(status) == "1") {
            EXPECT_EQ(field(coupons, "total_page"), "1");
            double sum = 0;
            for (const auto& coupon : *coupons.find("lists")->array()) {
                sum += std::stod(field(coupon, "coupon_money"));
            }
            EXPECT_EQ(home.text("couponNumL"), "共" + std::to_string(tabs["1"].size()) + "张");
            EXPECT_EQ(home.text("couponMoneyL"), "￥" + std::to_string(int(sum)));
        }
    }
    EXPECT_NE(tabs["1"], tabs["2"]);
    EXPECT_NE(tabs["2"], tabs["0"]);

    // Every guide article is a page of the stand-in, titled as the list names it.
    PlistValue guides = ask("Sdkdetail/gonglue", "username=demoplayer&pagecode=1");
    ASSERT_NE(guides.find("lists"), nullptr);
    for (const auto& article : *guides.find("lists")->array()) {
        HttpResponse page = HttpClient::sendBlocking(HttpRequest{"GET", field(article, "openurl")});
        EXPECT_EQ(page.status, 200) << field(article, "openurl");
        EXPECT_NE(page.body.find("<title>" + field(article, "post_title") + "</title>"), std::string::npos)
            << field(article, "openurl");
    }

    // The ledgers, messages, guides, activities and server openings.
    for (const char* path : {"Userexpand/getptblog", "Userexpand/payptblog", "Sdkhome/getdjqlog", "Sdkhome/paydjqlog",
                             "Sdkhome/getstarcoinlog", "Sdkhome/paystarcoinlog", "Mynews/listnews", "Sdkdetail/gonglue",
                             "Sdkdetail/gameActivity", "Server/lists2"}) {
        PlistValue reply = ask(path, "username=demoplayer&pagecode=1");
        EXPECT_NE(field(reply, "b"), "未知接口") << path;
    }
    setenv("TOLVAN_PLATFORM_SERVICE_URL", server->url("/").c_str(), 1);
}

// "返回" and "复制" on the purple header keep their white labels readable under the pointer:
// the hovered face stays dark enough behind them.
TEST_F(UserCentreTest, HeaderButtonsStayReadableUnderThePointer)
{
    loadScenario();
    auto& home = push(std::make_unique<NBSuUserVC>());
    ASSERT_TRUE(test::pumpUntil([&] { return home.text("nickL") == "星河旅人"; }));
    // The page at rest, the pointer away from it.
    pumpFor(500);
    test::Pointer pointer(*window.overlay);
    pointer.moveTo(W - 2, H - 2);
    for (const char* title : {"返回", "复制"}) {
        SCOPED_TRACE(title);
        Gtk::Widget* button = test::shownButton(home.widget(), title);
        ASSERT_NE(button, nullptr);
        int x = 0, y = 0;
        ASSERT_TRUE(button->translate_coordinates(*button->get_toplevel(), button->get_allocated_width() / 2,
                                                  button->get_allocated_height() / 2, x, y));
        pointer.moveTo(x, y);
        ASSERT_TRUE(test::pumpUntil([&] { return (button->get_state_flags() & Gtk::STATE_FLAG_PRELIGHT) != 0; }));
        pumpFor(200);
        ASSERT_TRUE(test::WindowPixels::drawn(*button));
        test::Rgb face = test::WindowPixels::at(*button, 3, button->get_allocated_height() / 2);
        EXPECT_LT(face.brightness(), 190) << int(face.r) << "," << int(face.g) << "," << int(face.b);
        int white = test::WindowPixels::count(*button, [](test::Rgb p) { return p.brightness() > 235; });
        EXPECT_GT(white, 15);
    }
    pointer.moveTo(W - 2, H - 2);
}

TEST_F(UserCentreTest, HomeReachesEachOfItsPages)
{
    NBSuPageOpeners::set(Destination::Coupons, [](const auto&) { return simplePage("抵扣券领取"); });
    auto& home = push(std::make_unique<NBSuUserVC>());
    struct Case {
        const char* what;
        std::function<void()> open;
        const char* title;
    };
    const Case cases[] = {
        {"coin ledger", [&] { home.goToPtbVc(); }, "平台币明细"},
        {"voucher ledger", [&] { home.goToBillVc(); }, "代金券明细"},
        {"star-coin ledger", [&] { home.goToStarsVc(); }, "星币明细"},
        {"coupons", [&] { home.goToCouponVc(); }, "抵扣券领取"},
        {"sub-accounts", [&] { home.goToSubNameVC(); }, "小号管理"},
        {"messages", [&] { home.goToOtherVC(11); }, "消息中心"},
        {"chat", [&] { home.goToOtherVC(12); }, "智能客服"},
        {"reservations", [&] { home.goToOtherVC(13); }, "游戏预约"},
        {"title rules", [&] { home.goToWebVc(); }, "用户头衔等级说明"},
    };
    for (const Case& c : cases) {
        c.open();
        ASSERT_EQ(nav->depth(), 2u) << c.what;
        EXPECT_EQ(nav->top()->title(), c.title) << c.what;
        nav->pop();
        pumpFor(300);
    }
    // The box app: opened, nothing pushed; without its address nothing at all.
    home.goToOtherVC(10);
    EXPECT_TRUE(opened.empty());
    ShareVale::sharedInstance().setIosWapBoxUrl(std::string("tarnBox://home"));
    home.goToOtherVC(10);
    EXPECT_EQ(opened, std::vector<std::string>{"tarnBox://home"});
    EXPECT_EQ(nav->depth(), 1u);
    // An empty row leaves its entry inert.
    NBSuPageOpeners::set(Destination::Coupons, nullptr);
    home.goToCouponVc();
    EXPECT_EQ(nav->depth(), 1u);
}

TEST_F(UserCentreTest, SwitchesShowTheRealStateAndTheButtonComesBack)
{
    ShareVale& share = ShareVale::sharedInstance();
    share.setIsHideSuspend(true);
    auto& hidden = push(std::make_unique<NBSuUserVC>());
    EXPECT_FALSE(hidden.isSuspendOn());
    // On again: the button returns when the user centre closes.
    hidden.doShowOrHideSuspenBtn();
    EXPECT_TRUE(hidden.isSuspendOn());
    EXPECT_FALSE(share.isHideSuspend());
    EXPECT_FALSE(hidden.isAlertShown());

    // Off asks first; "取消" changes nothing, "确定" hides it.
    hidden.doShowOrHideSuspenBtn();
    ASSERT_TRUE(hidden.isAlertShown());
    hidden.answerAlert(false);
    EXPECT_TRUE(hidden.isSuspendOn());
    EXPECT_FALSE(share.isHideSuspend());
    hidden.doShowOrHideSuspenBtn();
    hidden.answerAlert(true);
    EXPECT_FALSE(hidden.isSuspendOn());
    EXPECT_TRUE(share.isHideSuspend());
    EXPECT_FALSE(hidden.hasCover());

    EXPECT_TRUE(hidden.isAutoLoginOn());
    hidden.doAutoLoginBtnClick();
    EXPECT_TRUE(share.isNotAutoLogin());
    hidden.doAutoLoginBtnClick();
    EXPECT_FALSE(share.isNotAutoLogin());
}

// --- Forms ---------------------------------------------------------------------------------

TEST_F(UserCentreTest, BindingAndUnbindingUpdateThePhoneRowWithoutAReload)
{
    std::function<bool()> tick;
    NBCountDown::setClock([&](std::function<bool()> t) { tick = std::move(t); });
    auto& home = push(std::make_unique<NBSuUserVC>());
    ASSERT_TRUE(test::pumpUntil([&] { return home.isLoaded(); }));
    ASSERT_EQ(home.text("mobileL"), "去绑定");
    // Reset needs a bound phone.
    home.showForgetView();
    EXPECT_EQ(home.forgetView(), nullptr);
    EXPECT_TRUE(toastShown("请先绑定手机号"));

    home.showBangView();
    NBSuBangView* bang = home.bangView();
    ASSERT_NE(bang, nullptr);
    EXPECT_TRUE(home.hasCover());
    // A refused code request leaves the button usable at once.
    script("Sdkhome/yzm", R"({"a": 0, "b": "发送太频繁"})");
    bang->doSendCode();
    ASSERT_TRUE(test::pumpUntil([&] { return toastShown("发送太频繁"); }));
    EXPECT_EQ(bang->codeButtonTitle(), "获取验证码");
    EXPECT_TRUE(bang->isCodeButtonEnabled());
    EXPECT_FALSE(tick);
    bang->setField(0, "13812345678");
    bang->doSendCode();
    ASSERT_TRUE(test::pumpUntil([&] { return bool(tick); }));
    EXPECT_EQ(bang->codeButtonTitle(), "剩余30秒");
    EXPECT_FALSE(bang->isCodeButtonEnabled());
    auto code = received("Sdkhome/yzm").back();
    EXPECT_EQ(code.at("sj"), "13812345678");
    EXPECT_EQ(code.at("username"), "");
    EXPECT_EQ(code.at("type"), "4");
    while (tick()) {
    }
    EXPECT_EQ(bang->codeButtonTitle(), "重新获取");
    EXPECT_TRUE(bang->isCodeButtonEnabled());

    // Ten digits: refused before any request; a wrong code: the service's word, form open.
    bang->setField(0, "1381234567");
    bang->setField(1, "123456");
    bang->doCommit();
    EXPECT_TRUE(toastShown("请输入正确的手机号"));
    bang->setField(0, "13812345678");
    bang->setField(1, "000000");
    bang->doCommit();
    ASSERT_TRUE(test::pumpUntil([&] { return toastShown("验证码错误"); }));
    EXPECT_TRUE(bang->isShown());
    EXPECT_EQ(received("Sdkhome/bdtel").size(), 1u);
    bang->setField(1, "123456");
    bang->doCommit();
    ASSERT_TRUE(test::pumpUntil([&] { return home.isBang(); }));
    EXPECT_EQ(home.text("mobileTitleL"), "更换手机号");
    EXPECT_EQ(home.text("mobileL"), "138****5678");
    EXPECT_FALSE(bang->isShown());
    EXPECT_FALSE(home.hasCover());
    auto bind = received("Sdkhome/bdtel").back();
    EXPECT_EQ(bind.at("tel"), "13812345678");
    EXPECT_EQ(bind.at("newcode"), "123456");
    EXPECT_EQ(received("sdkhomexiao/index").size(), 1u);

    // Bound: the same row now unbinds, with the code sent to the bound phone.
    home.showBangView();
    NBSuJieView* jie = home.jieView();
    ASSERT_NE(jie, nullptr);
    jie->doGetCode();
    ASSERT_TRUE(test::pumpUntil([] { return received("Sdkhome/yzm").size() == 3; }));
    code = received("Sdkhome/yzm").back();
    EXPECT_EQ(code.at("sj"), "");
    EXPECT_EQ(code.at("username"), "player");
    EXPECT_EQ(code.at("type"), "7");
    jie->doCommit();
    EXPECT_TRUE(toastShown("请输入验证码"));
    jie->setField(0, "123456");
    jie->doCommit();
    ASSERT_TRUE(test::pumpUntil([&] { return !home.isBang(); }));
    EXPECT_EQ(home.text("mobileTitleL"), "手机绑定");
    EXPECT_EQ(home.text("mobileL"), "去绑定");
    EXPECT_FALSE(home.hasCover());
}

// A form over the account home holds the pointer until it closes: a click on the tab bar
// below switches no tab, and one on the home beside the card opens nothing. The unbinding and
// password-reset forms, opened by the pointer in the user centre; each closes by its own
// button, and the tab bar answers again.
TEST_F(UserCentreTest, AFormOverTheHomeHoldsThePointerUntilItCloses)
{
    loadScenario();
    NBSuPageOpeners::fillRows();
    auto* tabs = openFromFloatingButton();
    ASSERT_NE(tabs, nullptr);
    ASSERT_TRUE(slidIn(*tabs));
    NBSuUserVC& home = *tabs->home();
    NavController& stack = *tabs->navigation(0);
    ASSERT_TRUE(test::pumpUntil([&] { return home.isLoaded() && home.isBang(); }));
    test::Pointer pointer(*window.overlay);
    auto tabButton = [&](const std::string& title) -> Gtk::Widget* {
        return test::findShown(tabs->widget(), [&](Gtk::Widget& w) {
            return w.get_style_context()->has_class("nb-su-tab-item") && test::shownButton(w, title);
        });
    };
    struct Case {
        const char* title;
        const char* row; // the home's row that opens it
        std::function<NBSuFormView*()> form;
    };
    const Case cases[] = {
        {"解绑手机号", "更换手机号", [&]() -> NBSuFormView* { return home.jieView(); }},
        {"重置密码", "修改密码", [&]() -> NBSuFormView* { return home.forgetView(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        Gtk::Widget* row = nullptr;
        ASSERT_TRUE(test::pumpUntil([&] { return (row = test::shownButton(home.widget(), c.row)) != nullptr; }));
        ASSERT_TRUE(pointer.clickOn(*row));
        ASSERT_TRUE(test::pumpUntil([&] { return c.form() && c.form()->isShown(); }));
        Gtk::Widget* close = nullptr;
        ASSERT_TRUE(test::pumpUntil([&] { return (close = test::shownButton(home.widget(), "关闭")) != nullptr; }));
        int x = 0;
        int y = 0;
        ASSERT_TRUE(pointer.restingPoint(*close, -1, -1, x, y));

        // The tab bar and the home beneath the cover.
        Gtk::Widget* messages = test::shownButton(home.widget(), "消息中心");
        ASSERT_NE(messages, nullptr);
        int mx = 0;
        int my = 0;
        ASSERT_TRUE(messages->translate_coordinates(*window.overlay, 4, 4, mx, my));
        pointer.click(mx, my);
        Gtk::Widget* welfareTab = tabButton("福利");
        ASSERT_NE(welfareTab, nullptr);
        ASSERT_TRUE(pointer.restingPoint(*welfareTab, -1, -1, x, y));
        pointer.click(x, y);
        ASSERT_TRUE(test::WindowPixels::drawn(tabs->widget()));
        EXPECT_EQ(tabs->selectedIndex(), 0);
        EXPECT_EQ(stack.depth(), 1u);
        EXPECT_TRUE(c.form()->isShown());

        // A screen that comes over the user centre meanwhile (a checkout the game opens) is
        // the player's to use: the form holds its own screen, not the window.
        int pressed = 0;
        Gtk::Button over("over");
        over.set_halign(Gtk::ALIGN_CENTER);
        over.set_valign(Gtk::ALIGN_CENTER);
        over.signal_clicked().connect([&] { ++pressed; });
        window.host->add(LayerHost::Layer::Presented, over);
        ASSERT_TRUE(pointer.clickOn(over));
        ASSERT_TRUE(test::pumpUntil([&] { return pressed == 1; }));
        window.host->remove(over);
        EXPECT_TRUE(c.form()->isShown());

        // Closed, the tab bar answers again.
        ASSERT_TRUE(pointer.clickOn(*close));
        ASSERT_TRUE(test::pumpUntil([&] { return !c.form()->isShown(); }));
        ASSERT_TRUE(pointer.restingPoint(*welfareTab, -1, -1, x, y));
        pointer.click(x, y);
        ASSERT_TRUE(test::pumpUntil([&] { return tabs->selectedIndex() == 1; }));
        Gtk::Widget* mine = tabButton("我的");
        ASSERT_NE(mine, nullptr);
        ASSERT_TRUE(pointer.clickOn(*mine));
        ASSERT_TRUE(test::pumpUntil([&] { return tabs->selectedIndex() == 0; }));
    }
}

// The anti-addiction details open inside the real-name form, over its card, as in the login
// window: nothing is pushed, and their back leaves the form as it was.
TEST_F(UserCentreTest, RealNameDetailsStandInsideTheForm)
{
    auto& home = push(std::make_unique<NBSuUserVC>());
    ASSERT_TRUE(test::pumpUntil([&] { return home.isLoaded(); }));
    home.goToRz();
    auto named = [&](const char* name) {
        return test::findShown(home.widget(), [&](Gtk::Widget& w) { return w.get_name() == name; });
    };
    Gtk::Widget* form = nullptr;
    ASSERT_TRUE(test::pumpUntil([&] { return (form = named("NBSuRzView")) != nullptr; }));
    Gtk::Widget* detail = test::shownButton(*form, "防沉迷系统详情");
    ASSERT_NE(detail, nullptr);
    test::Pointer pointer(*window.overlay);
    ASSERT_TRUE(pointer.clickOn(*detail));
    Gtk::Widget* web = nullptr;
    ASSERT_TRUE(test::pumpUntil([&] { return (web = named("NBLoginWebView")) != nullptr; }));
    EXPECT_EQ(nav->depth(), 1u);
    ASSERT_TRUE(test::pumpUntil([] { return received("Agreement/Information2").size() == 1; }, std::chrono::seconds(20)));
    // Over the form's card, the whole of it.
    int wx = 0, wy = 0, fx = 0, fy = 0;
    ASSERT_TRUE(web->translate_coordinates(home.widget(), 0, 0, wx, wy));
    ASSERT_TRUE(form->translate_coordinates(home.widget(), 0, 0, fx, fy));
    EXPECT_EQ(std::make_pair(wx, wy), std::make_pair(fx, fy));
    EXPECT_EQ(web->get_allocated_width(), form->get_allocated_width());
    EXPECT_EQ(web->get_allocated_height(), form->get_allocated_height());

    // Back at the start of their history: the details go, the form stays with its cover.
    Gtk::Widget* back = test::shownButton(*web, "返回");
    ASSERT_NE(back, nullptr);
    ASSERT_TRUE(pointer.clickOn(*back));
    ASSERT_TRUE(test::pumpUntil([&] { return named("NBLoginWebView") == nullptr; }));
    EXPECT_NE(named("NBSuRzView"), nullptr);
    EXPECT_TRUE(home.hasCover());
    EXPECT_EQ(nav->depth(), 1u);
}

// An unverified account opens the anti-addiction details from the real-name form while the
// game runs behind the user centre: their "<" (as in the login window) brings the form back,
// and the form then takes the player's name and ID number.
TEST_F(UserCentreTest, DetailsBackReturnsToTheRealNameFormWhileTheGameRuns)
{
    loadScenario();
    test::BusyGame game;
    test::Pointer pointer(*window.overlay);
    auto* tabs = openFromFloatingButton();
    ASSERT_NE(tabs, nullptr);
    NBSuUserVC& home = *tabs->home();
    ASSERT_TRUE(test::pumpUntil([&] { return home.text("rzL") == "未认证"; }));
    ASSERT_TRUE(slidIn(*tabs));
    auto named = [&](const char* name) {
        return test::findShown(home.widget(), [&](Gtk::Widget& w) { return w.get_name() == name; });
    };
    Gtk::Widget* row = test::shownButton(home.widget(), "实名认证");
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(pointer.clickOn(*row));
    Gtk::Widget* form = nullptr;
    ASSERT_TRUE(test::pumpUntil([&] { return (form = named("NBSuRzView")) != nullptr; }));
    Gtk::Widget* detail = test::shownButton(*form, "防沉迷系统详情");
    ASSERT_NE(detail, nullptr);
    ASSERT_TRUE(pointer.clickOn(*detail));
    Gtk::Widget* web = nullptr;
    ASSERT_TRUE(test::pumpUntil([&] { return (web = named("NBLoginWebView")) != nullptr; }));
    ASSERT_TRUE(test::pumpUntil([&] { return home.webView()->web().documentTitle() == "防沉迷系统详情"; },
                                std::chrono::seconds(20)));

    Gtk::Widget* back = test::shownButton(*web, "返回");
    ASSERT_NE(back, nullptr);
    ASSERT_TRUE(pointer.clickOn(*back));
    ASSERT_TRUE(test::pumpUntil([&] { return named("NBLoginWebView") == nullptr; }));
    EXPECT_EQ(home.webView(), nullptr);
    ASSERT_EQ(named("NBSuRzView"), form);

    home.rzView()->setField(0, "张三");
    home.rzView()->setField(1, "110101199001011234");
    Gtk::Widget* submit = test::shownButton(*form, "提交认证");
    ASSERT_NE(submit, nullptr);
    ASSERT_TRUE(pointer.clickOn(*submit));
    ASSERT_TRUE(test::pumpUntil([&] { return home.isRz(); }));
    EXPECT_EQ(home.text("rzL"), "已认证");
    EXPECT_FALSE(home.hasCover());
    auto sent = received(NBEndpointTable::value(NBEndpoint::RealNameCheck));
    ASSERT_EQ(sent.size(), 1u);
}

TEST_F(UserCentreTest, RealNameAndResetForms)
{
    script("sdkhomexiao/index", R"({"a": 1, "c": {"uinfo": {"user_login": "player", "ismobile": 1,
        "mobile": "138****5678", "id_card": 0}, "coupon": {}}})");
    auto& home = push(std::make_unique<NBSuUserVC>());
    ASSERT_TRUE(test::pumpUntil([&] { return home.isBang(); }));
    home.goToRz();
    NBSuRzView* rz = home.rzView();
    ASSERT_NE(rz, nullptr);
    rz->setField(0, "张三");
    rz->doCommit();
    EXPECT_TRUE(toastShown("请输入身份证号"));
    rz->setField(1, "123");
    rz->doCommit();
    ASSERT_TRUE(test::pumpUntil([&] { return toastShown("身份证号码有误"); }));
    EXPECT_TRUE(rz->isShown());
    rz->setField(1, "110101199001011234");
    rz->doCommit();
    ASSERT_TRUE(test::pumpUntil([&] { return home.isRz(); }));
    EXPECT_EQ(home.text("rzL"), "已认证");
    EXPECT_FALSE(rz->isShown());
    EXPECT_FALSE(home.hasCover());
    // Verified: the row does nothing more.
    home.goToRz();
    EXPECT_FALSE(rz->isShown());

    home.showForgetView();
    NBSuForgetView* reset = home.forgetView();
    ASSERT_NE(reset, nullptr);
    reset->setField(0, "13812345678");
    reset->setField(1, "12345");
    reset->setField(2, "123456");
    reset->doCommit();
    EXPECT_TRUE(toastShown("密码不少于6位"));
    EXPECT_FALSE(reset->isPasswordShown());
    reset->showPwdOrHide();
    EXPECT_TRUE(reset->isPasswordShown());
    reset->setField(1, "123456");
    reset->doCommit();
    ASSERT_TRUE(test::pumpUntil([&] { return toastShown("修改成功"); }));
    ASSERT_TRUE(test::pumpUntil([&] { return !reset->isShown(); }));
    EXPECT_FALSE(home.hasCover());
    EXPECT_EQ(received("Sdkhome/forgetpassword").back().at("password"), "123456");
}

// A double click on a form's button sends its request once while the service has not
// answered; a refusal leaves the form open and the button to be pressed again.
TEST_F(UserCentreTest, DoubleClicksOnTheFormsButtonsSendOnceAndARefusalGivesThemBack)
{
    struct Case {
        const char* name;
        bool bound; // the account has a phone
        std::function<NBSuFormView*(NBSuUserVC&)> open;
        const char* card;
        std::vector<const char*> fields;
        const char* button;
        const char* path;
        const char* refusal;
    };
    auto bang = [](NBSuUserVC& home) -> NBSuFormView* { return home.showBangView(), home.bangView(); };
    const Case cases[] = {
        {"binding", false, bang, "NBSuBangView", {"13812345678", "000000"}, "确定", "Sdkhome/bdtel",
         R"({"a": 0, "b": "验证码错误"})"},
        {"binding code", false, bang, "NBSuBangView", {"13812345678"}, "获取验证码", "Sdkhome/yzm",
         R"({"a": 0, "b": "发送太频繁"})"},
        {"unbinding", true, [](NBSuUserVC& home) -> NBSuFormView* { return home.showBangView(), home.jieView(); },
         "NBSuJieView", {"000000"}, "确定", "Sdkhome/jiebang", R"({"a": 0, "b": "验证码错误"})"},
        {"real name", true, [](NBSuUserVC& home) -> NBSuFormView* { return home.goToRz(), home.rzView(); },
         "NBSuRzView", {"张三", "110101199001011234"}, "提交认证", "login/idcheck",
         R"({"z": 0, "b": "身份证号码有误"})"},
        {"reset", true, [](NBSuUserVC& home) -> NBSuFormView* { return home.showForgetView(), home.forgetView(); },
         "NBSuForgetView", {"13812345678", "123456", "000000"}, "确定", "Sdkhome/forgetpassword",
         R"({"a": 0, "b": "验证码错误"})"},
    };
    test::Pointer pointer(*window.overlay);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        control("reset");
        script("sdkhomexiao/index", std::string(R"({"a": 1, "c": {"uinfo": {"user_login": "player", "ismobile": )") +
                                        (c.bound ? "1" : "0") +
                                        R"(, "mobile": "138****5678", "id_card": 0}, "coupon": {}}})");
        auto& home = push(std::make_unique<NBSuUserVC>());
        ASSERT_TRUE(test::pumpUntil([&] { return home.isLoaded(); }));
        NBSuFormView* form = c.open(home);
        ASSERT_NE(form, nullptr);
        for (size_t i = 0; i < c.fields.size(); ++i) {
            form->setField(i, c.fields[i]);
        }
        // The service answers after both clicks, as a slow one does: only once the test lets
        // it. The refusal is seen by its toast, which an earlier case's must not stand in for.
        const std::string refused = refusalText(c.refusal);
        ASSERT_TRUE(test::pumpUntil([&] { return !toasted(refused); }));
        holdAnswers(c.path, c.refusal, 2);
        Gtk::Widget* card =
            test::findShown(home.widget(), [&](Gtk::Widget& w) { return w.get_name() == c.card; });
        ASSERT_NE(card, nullptr);
        Gtk::Widget* button = test::shownButton(*card, c.button);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(pointer.doubleClickOn(*button, 150));
        release(c.path);
        ASSERT_TRUE(test::pumpUntil([&] { return toasted(refused); }));
        EXPECT_EQ(requestsTo(c.path), 1u);
        EXPECT_TRUE(form->isShown());
        ASSERT_TRUE(pointer.clickOn(*button));
        test::pumpUntil([&] { return requestsTo(c.path) >= 2; }, std::chrono::seconds(5));
        EXPECT_EQ(requestsTo(c.path), 2u);
        form->doClose();
        nav->pop();
        pumpFor(400);
    }
}

// A double click on the home's "复制" copies the account and says so once.
TEST_F(UserCentreTest, DoubleClickOnCopySaysSoOnce)
{
    auto& home = push(std::make_unique<NBSuUserVC>());
    ASSERT_TRUE(test::pumpUntil([&] { return home.isLoaded(); }));
    Gtk::Widget* copy = test::shownButton(home.widget(), "复制");
    ASSERT_NE(copy, nullptr);
    ASSERT_TRUE(test::Pointer(*window.overlay).doubleClickOn(*copy, 150));
    EXPECT_EQ(Gtk::Clipboard::get()->wait_for_text(), "账号：player\n小号1");
    EXPECT_EQ(toasts(), std::vector<std::string>{"账号复制成功"});
}

// --- Ledgers -------------------------------------------------------------------------------

TEST_F(UserCentreTest, LedgersSendTheFilterTheyShowAndSignRowsByTab)
{
    loadScenario();
    auto& voucher = push(std::make_unique<NBSuBillVC>(NBSuBillVC::Ledger::Voucher));
    EXPECT_EQ(voucher.currencyLabel(), "代金券");
    ASSERT_TRUE(test::pumpUntil([&] { return voucher.list().rowCount() == 3; }));
    EXPECT_TRUE(voucher.isMenuShown());
    EXPECT_EQ(voucher.menuTitle(), "后台代充");
    auto first = received("Sdkhome/getdjqlog").back();
    EXPECT_EQ(first.at("screen"), "1");
    EXPECT_EQ(first.at("pagecode"), "1");
    EXPECT_EQ(first.at("type"), "ios");
    EXPECT_EQ(textsNamed(voucher.list().widget(), "numL"), (std::vector<std::string>{"+2.5", "+4.5", "+6.5"}));
    voucher.list().list().triggerFooterRefresh();
    ASSERT_TRUE(test::pumpUntil([&] { return voucher.list().footerText() == PagedList::kNoMoreDataTitle; }));
    EXPECT_EQ(voucher.list().rowCount(), 6);

    voucher.pickOption(2);
    EXPECT_EQ(voucher.menuTitle(), "渠道代充");
    ASSERT_TRUE(test::pumpUntil([] { return received("Sdkhome/getdjqlog").size() == 3; }));
    EXPECT_EQ(received("Sdkhome/getdjqlog").back().at("screen"), "3");

    ASSERT_NO_FATAL_FAILURE(clickButton(voucher, "支出"));
    ASSERT_TRUE(test::pumpUntil([] { return received("Sdkhome/paydjqlog").size() == 1; }));
    EXPECT_EQ(received("Sdkhome/paydjqlog").back().at("screen"), "1");
    EXPECT_EQ(voucher.menuArr(), (std::vector<std::string>{"游戏充值", "代理撤回"}));
    ASSERT_TRUE(test::pumpUntil([&] { return voucher.list().rowCount() == 3; }));
    EXPECT_EQ(textsNamed(voucher.list().widget(), "numL").front(), "-2.5");
    // The chosen tab again: nothing is asked.
    ASSERT_NO_FATAL_FAILURE(clickButton(voucher, "支出"));
    pumpFor(200);
    EXPECT_EQ(received("Sdkhome/paydjqlog").size(), 1u);

    // Taps in order from the opened page, then what the last request on `path` carried.
    struct Case {
        NBSuBillVC::Ledger ledger;
        std::vector<int> taps;
        const char* path;
        size_t requests;
        bool menu;
        const char* title;
        const char* screen;
    };
    const Case cases[] = {
        {NBSuBillVC::Ledger::Coin, {}, "Userexpand/getptblog", 1, false, "", "0"},
        {NBSuBillVC::Ledger::Coin, {1}, "Userexpand/payptblog", 1, false, "", "0"},
        {NBSuBillVC::Ledger::StarCoin, {1}, "Sdkhome/paystarcoinlog", 1, false, "后台发放", "0"},
        {NBSuBillVC::Ledger::StarCoin, {1, 0}, "Sdkhome/getstarcoinlog", 2, true, "后台发放", "1"},
    };
    for (const Case& c : cases) {
        control("reset");
        loadScenario();
        auto& page = push(std::make_unique<NBSuBillVC>(c.ledger));
        for (int tab : c.taps) {
            ASSERT_NO_FATAL_FAILURE(clickButton(page, tab == 0 ? "收入" : "支出")) << c.path;
        }
        ASSERT_TRUE(test::pumpUntil([&] { return received(c.path).size() == c.requests; })) << c.path;
        EXPECT_EQ(page.isMenuShown(), c.menu) << c.path;
        EXPECT_EQ(page.menuTitle(), c.title) << c.path;
        EXPECT_EQ(received(c.path).back().at("screen"), c.screen) << c.path;
    }
}

TEST_F(UserCentreTest, LedgerTabSwitchNeverShowsRowsWithTheOtherSign)
{
    loadScenario();
    auto& coins = push(std::make_unique<NBSuBillVC>(NBSuBillVC::Ledger::Coin));
    ASSERT_TRUE(test::pumpUntil([&] { return coins.list().rowCount() == 3; }));
    // The next page fails once: it is asked again under the same number.
    script("Userexpand/getptblog", R"({"a": 0, "b": "系统繁忙"})");
    coins.list().list().triggerFooterRefresh();
    ASSERT_TRUE(test::pumpUntil([&] { return toastShown("系统繁忙"); }));
    EXPECT_EQ(coins.list().list().page(), 1);
    coins.list().list().triggerFooterRefresh();
    ASSERT_TRUE(test::pumpUntil([&] { return coins.list().rowCount() == 6; }));
    std::vector<std::string> pagecodes;
    for (const auto& fields : received("Userexpand/getptblog")) {
        pagecodes.push_back(fields.at("pagecode"));
    }
    EXPECT_EQ(pagecodes, (std::vector<std::string>{"1", "2", "2"}));

    // The spending tab's first page is refused: no income row stays under the other sign.
    script("Userexpand/payptblog", R"({"a": 0, "b": "暂无权限"})");
    ASSERT_NO_FATAL_FAILURE(clickButton(coins, "支出"));
    ASSERT_TRUE(test::pumpUntil([&] { return toastShown("暂无权限"); }));
    EXPECT_EQ(coins.list().rowCount(), 0);
    EXPECT_TRUE(textsNamed(coins.list().widget(), "numL").empty());
}

// A first page that ends inside the view cannot be scrolled to its bottom: the next page is
// asked for by itself and shown. A first page taller than the view waits for the player.
TEST_F(UserCentreTest, LedgerWhoseFirstPageEndsInsideTheViewLoadsTheNextPage)
{
    struct Case {
        int firstRows;
        size_t requests; // of the income ledger once the page has settled
        int shown;
    };
    const Case cases[] = {{2, 2, 5}, {40, 1, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstRows);
        control("reset");
        loadScenario();
        std::string rows;
        for (int i = 0; i < c.firstRows; ++i) {
            rows += std::string(i ? ", " : "") + R"({"time": "2026-12-15 10:)" + std::to_string(10 + i) +
                    R"(", "remark": "充值", "money": "1"})";
        }
        script("Userexpand/getptblog", R"({"a": 1, "b": "", "c": {"lists": [)" + rows +
                                           R"(], "now_page": 1, "total_page": 2}})");
        auto& coins = push(std::make_unique<NBSuBillVC>(NBSuBillVC::Ledger::Coin));
        ASSERT_TRUE(test::pumpUntil([&] { return coins.list().rowCount() >= c.firstRows; }));
        ASSERT_TRUE(test::pumpUntil([&] { return coins.list().rowCount() == c.shown; }, std::chrono::seconds(3)))
            << coins.list().rowCount();
        pumpFor(300);
        auto asked = received("Userexpand/getptblog");
        ASSERT_EQ(asked.size(), c.requests);
        EXPECT_EQ(asked.back().at("pagecode"), std::to_string(c.requests));
        EXPECT_EQ(coins.list().rowCount(), c.shown);
        EXPECT_EQ(coins.list().footerText(), c.requests == 2 ? PagedList::kNoMoreDataTitle : PagedList::kMoreTitle);
        nav->pop();
        pumpFor(200);
    }
}

// The same while the game draws frame after frame behind the user centre: the scenario's
// ledgers (3 entries a page) and messages (4 a page) end inside the view, and their second
// pages are asked for and shown.
TEST_F(UserCentreTest, ShortFirstPagesLoadTheNextPageWhileTheGameRuns)
{
    struct Case {
        const char* path;
        std::function<std::unique_ptr<Page>()> open;
        int shown;
    };
    const Case cases[] = {
        {"Userexpand/getptblog", [] { return std::make_unique<NBSuBillVC>(NBSuBillVC::Ledger::Coin); }, 6},
        {"Sdkhome/getdjqlog", [] { return std::make_unique<NBSuBillVC>(NBSuBillVC::Ledger::Voucher); }, 6},
        {"Mynews/listnews", [] { return std::make_unique<NBUserMsgVC>(); }, 8},
    };
    test::BusyGame game;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        control("reset");
        loadScenario();
        nav->push(c.open());
        PagedListPage* list = nullptr;
        if (auto* bill = dynamic_cast<NBSuBillVC*>(nav->top())) {
            list = &bill->list();
        } else if (auto* messages = dynamic_cast<NBUserMsgVC*>(nav->top())) {
            list = &messages->list();
        }
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(test::pumpUntil([&] { return list->rowCount() == c.shown; }, std::chrono::seconds(5)))
            << list->rowCount();
        auto asked = received(c.path);
        ASSERT_EQ(asked.size(), 2u);
        EXPECT_EQ(asked.back().at("pagecode"), "2");
        EXPECT_EQ(list->footerText(), PagedList::kNoMoreDataTitle);
        nav->pop();
        pumpFor(200);
    }
}

// A next page that fails leaves the short list as it was and is asked for again only by the
// player's pull, not by itself frame after frame.
TEST_F(UserCentreTest, AFailedNextPageUnderAShortFirstPageIsNotAskedAgainByItself)
{
    test::BusyGame game;
    loadScenario();
    script("Userexpand/getptblog", R"({"a": 1, "b": "", "c": {"lists": [{"time": "2026-12-15 10:10", )"
                                   R"("remark": "充值", "money": "1"}], "now_page": 1, "total_page": 3}})");
    control("script", R"({"path": "Userexpand/getptblog", "reply": {"status": 500, "json": {}}})");
    auto& coins = push(std::make_unique<NBSuBillVC>(NBSuBillVC::Ledger::Coin));
    // Through the page's slide and well past the failure: every layout of the list since.
    pumpFor(1500);
    auto asked = received("Userexpand/getptblog");
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked.back().at("pagecode"), "2");
    EXPECT_EQ(coins.list().rowCount(), 1);
    EXPECT_EQ(coins.list().footerText(), PagedList::kFailedTitle);
    EXPECT_TRUE(coins.list().isFooterRetryShown());
}

// The player asks for it at the end of the rows, with a mouse, though the short list cannot
// scroll: a wheel turn down over the messages, a drag up over a ledger. One gesture asks once.
TEST_F(UserCentreTest, AGestureAtTheEndOfAShortListAsksAgainForAFailedPage)
{
    std::string messages;
    for (int id = 1; id <= 4; ++id) {
        messages += std::string(id > 1 ? ", " : "") + R"({"id": )" + std::to_string(id) +
                    R"(, "status": "1", "title": "系统消息 )" + std::to_string(id) +
                    R"(", "content": "", "addtime": "2026-12-14 10:59", "url": "msg/)" + std::to_string(id) + R"("})";
    }
    struct Case {
        const char* path;
        std::string firstPage; // page 1 of 2; page 2 then fails once, and the scenario's follows
        std::function<PagedListPage&()> open;
        bool wheel; // else a drag
        int before;
        int shown;
    };
    const Case cases[] = {
        {"Mynews/listnews", R"({"a": 1, "b": "", "c": [)" + messages + R"(], "nowpage": 1, "allnum": 2})",
         [&]() -> PagedListPage& { return push(std::make_unique<NBUserMsgVC>()).list(); }, true, 4, 8},
        {"Userexpand/getptblog",
         R"({"a": 1, "b": "", "c": {"lists": [{"time": "2026-12-15 10:10", "remark": "充值", "money": "1"}], )"
         R"("now_page": 1, "total_page": 2}})",
         [&]() -> PagedListPage& { return push(std::make_unique<NBSuBillVC>(NBSuBillVC::Ledger::Coin)).list(); },
         false, 1, 4},
    };
    test::BusyGame game;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        control("reset");
        loadScenario();
        script(c.path, c.firstPage);
        control("script", R"({"path": ")" + std::string(c.path) + R"(", "reply": {"status": 500, "json": {}}})");
        PagedListPage& list = c.open();
        auto pagecodes = [&] {
            std::vector<std::string> codes;
            for (const auto& fields : received(c.path)) {
                codes.push_back(fields.at("pagecode"));
            }
            return codes;
        };
        // The failed page leaves the first rows and a footer saying that it failed.
        ASSERT_TRUE(test::pumpUntil([&] {
            return pagecodes().size() == 2 && list.list().footerState() == PagedList::FooterState::Failed;
        }));
        EXPECT_EQ(list.rowCount(), c.before);
        EXPECT_EQ(list.footerText(), PagedList::kFailedTitle);

        test::Pointer pointer(*window.overlay);
        int x = 0;
        int y = 0;
        ASSERT_TRUE(pointer.restingPoint(list.widget(), -1, -1, x, y));
        if (c.wheel) {
            pointer.wheel(x, y, 1);
        } else {
            pointer.drag(x, y, x, y - 120);
        }
        ASSERT_TRUE(test::pumpUntil([&] { return list.rowCount() == c.shown; })) << list.rowCount();
        ASSERT_TRUE(test::pumpUntil([&] { return list.footerText() == PagedList::kNoMoreDataTitle; }));
        EXPECT_EQ(pagecodes(), (std::vector<std::string>{"1", "2", "2"}));
        nav->pop();
        pumpFor(200);
    }
}

// A pull is no tap. A press on a message that travels up by more than the pull distance and
// is let go on the same row asks for the next page when the rows end in view, and opens
// nothing, whether more pages exist or not; a tap on the same row opens it.
TEST_F(UserCentreTest, APullOnAMessageAsksForMoreAndOpensNothing)
{
    auto messages = [](int from, int count) {
        std::string rows;
        for (int id = from; id < from + count; ++id) {
            rows += std::string(id > from ? ", " : "") + R"({"id": )" + std::to_string(id) +
                    R"(, "status": "1", "title": "系统消息 )" + std::to_string(id) +
                    R"(", "content": "内容", "addtime": "2026-12-14 10:59", "url": "msg/1"})";
        }
        return rows;
    };
    struct Case {
        const char* what;
        std::string firstPage;
        bool failSecond; // page 2 fails once, so that only the pull asks for it again
        std::vector<std::string> asked; // the pages asked for once the pull is over
    };
    const Case cases[] = {
        {"more pages", R"({"a": 1, "b": "", "c": [)" + messages(1, 4) + R"(], "nowpage": 1, "allnum": 2})", true,
         {"1", "2", "2"}},
        {"a full list", R"({"a": 1, "b": "", "c": [)" + messages(1, 20) + R"(], "nowpage": 1, "allnum": 1})", false,
         {"1"}},
    };
    // The home beneath, as the message centre is opened from it.
    push(simplePage("我的"));
    test::Pointer pointer(*window.overlay);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        control("reset");
        loadScenario();
        script("Mynews/listnews", c.firstPage);
        if (c.failSecond) {
            control("script", R"({"path": "Mynews/listnews", "reply": {"status": 500, "json": {}}})");
        }
        PagedListPage& list = push(std::make_unique<NBUserMsgVC>()).list();
        auto pagecodes = [] {
            std::vector<std::string> codes;
            for (const auto& fields : received("Mynews/listnews")) {
                codes.push_back(fields.at("pagecode"));
            }
            return codes;
        };
        ASSERT_TRUE(test::pumpUntil([&] {
            return pagecodes().size() == (c.failSecond ? 2u : 1u) && list.list().footerState() != PagedList::FooterState::Loading &&
                   list.rowCount() > 1;
        }));
        // The row of "系统消息 2" as it stands now: a page that comes in builds the rows anew.
        auto secondRow = [&]() -> Gtk::Widget* {
            std::vector<Gtk::Label*> titles = labelsNamed(list.widget(), "nameL");
            return titles.size() > 1 ? titles[1]->get_ancestor(GTK_TYPE_LIST_BOX_ROW) : nullptr;
        };
        Gtk::Widget* row = secondRow();
        ASSERT_NE(row, nullptr);
        int x = 0;
        int y = 0;
        ASSERT_TRUE(pointer.restingPoint(*row, -1, -1, x, y));
        const int height = row->get_allocated_height();
        ASSERT_GT(height, int(PagedListGestures::kPullDistance) + 6);
        // From the row's foot up to its head: let go on the row itself.
        const int travel = std::min(55, height - 4);
        ASSERT_TRUE(pointer.restingPoint(*row, -1, height - 2, x, y));
        pointer.drag(x, y, x, y - travel);
        if (c.failSecond) {
            ASSERT_TRUE(test::pumpUntil([&] { return list.footerText() == PagedList::kNoMoreDataTitle; }));
        }
        EXPECT_EQ(pagecodes(), c.asked);
        EXPECT_EQ(nav->depth(), 2u);
        EXPECT_EQ(nav->top()->title(), "消息中心");

        // A tap opens it.
        row = secondRow();
        ASSERT_NE(row, nullptr);
        ASSERT_TRUE(pointer.clickOn(*row));
        ASSERT_EQ(nav->depth(), 3u);
        EXPECT_EQ(nav->top()->title(), "系统消息 2");
        nav->pop();
        pumpFor(300);
        nav->pop();
        pumpFor(300);
    }
}

// What the account pays from each balance heads that balance's spending ledger, and the coins
// it buys head the coin ledger's income; a refused payment is listed nowhere.
TEST_F(UserCentreTest, LedgersListWhatTheAccountPaidAndBought)
{
    loadScenario();
    auto field = [](const PlistValue& reply, const char* key) {
        return reply.find(key) ? reply.find(key)->toString() : std::string();
    };
    EXPECT_EQ(field(post("TtbpayBillion/ttbnew", "f=demo&b=57&k=60宝石"), "z"), "1");
    EXPECT_EQ(field(post("TtbpayBillion/ttbnew", "f=demo&b=100000&k=大礼包"), "z"), "2");
    EXPECT_EQ(field(post("TtbpayBillion/djqpay", "f=demo&b=10&k=月卡"), "z"), "1");
    EXPECT_EQ(field(post("TtbpayBillion/starcoinpay", "f=demo&b=2.3&k=周卡"), "z"), "1");
    // Coins bought at the stand-in's cashier.
    std::string order = field(post("Alipay/alipay", "c=demo&b=30"), "c");
    size_t number = order.find("out_trade_no=");
    ASSERT_NE(number, std::string::npos) << order;
    std::string orderNumber = order.substr(number + 13, order.find('&', number) - number - 13);
    ASSERT_EQ(HttpClient::sendBlocking(HttpRequest{"GET", server->url("/sdkapicoupon2/pay/cashier/pay?order=" +
                                                                     orderNumber + "&scheme=tolvantest")})
                  .status,
              200);

    struct Case {
        NBSuBillVC::Ledger ledger;
        const char* tab;
        std::vector<std::string> amounts; // the first rows
        const char* remark;
    };
    const Case cases[] = {
        {NBSuBillVC::Ledger::Coin, "支出", {"-57", "-2.5"}, "60宝石"},
        {NBSuBillVC::Ledger::Coin, "收入", {"+30", "+2.5"}, "平台币充值"},
        {NBSuBillVC::Ledger::Voucher, "支出", {"-10", "-2.5"}, "月卡"},
        {NBSuBillVC::Ledger::StarCoin, "支出", {"-2.3", "-2.5"}, "周卡"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.remark);
        auto& page = push(std::make_unique<NBSuBillVC>(c.ledger));
        if (std::string(c.tab) == "支出") {
            ASSERT_TRUE(test::pumpUntil([&] { return page.list().rowCount() > 0; }));
            ASSERT_NO_FATAL_FAILURE(clickButton(page, c.tab));
        }
        auto firstAmounts = [&] {
            auto amounts = textsNamed(page.list().widget(), "numL");
            amounts.resize(std::min(amounts.size(), c.amounts.size()));
            return amounts;
        };
        ASSERT_TRUE(test::pumpUntil([&] { return firstAmounts() == c.amounts; }))
            << testing::PrintToString(textsNamed(page.list().widget(), "numL"));
        EXPECT_EQ(textsNamed(page.list().widget(), "extL").front(), c.remark);
        nav->pop();
        pumpFor(300);
    }
}

// --- Reservations --------------------------------------------------------------------------

TEST_F(UserCentreTest, ReservationsBothWaysHandOverToTheBoxApp)
{
    loadScenario();
    auto& games = push(std::make_unique<NBSuOrderVC>());
    EXPECT_TRUE(games.hasRightItem());
    ASSERT_TRUE(test::pumpUntil([&] { return games.list().rowCount() == 2; }));
    Gtk::Widget& rows = games.list().widget();
    EXPECT_EQ(textsNamed(rows, "showL").front(), "送VIP 500M 800人在玩");
    // Five welfare tags: three shown; none: all three hidden.
    std::vector<bool> tagsShown;
    std::vector<std::string> tagTexts;
    for (const char* name : {"tag10", "tag11", "tag12"}) {
        for (auto* label : labelsNamed(rows, name)) {
            tagsShown.push_back(label->get_visible());
            tagTexts.push_back(label->get_text());
        }
    }
    EXPECT_EQ(tagsShown, (std::vector<bool>{true, false, true, false, true, false}));
    EXPECT_EQ(tagTexts[0], " 首充双倍 ");
    auto discounts = labelsNamed(rows, "tagL");
    ASSERT_EQ(discounts.size(), 2u);
    EXPECT_TRUE(discounts[0]->get_visible());
    EXPECT_EQ(discounts[0]->get_text(), "  0.1折  ");
    EXPECT_FALSE(discounts[1]->get_visible());
    auto request = received("Sdkhome/bookinglist").front();
    EXPECT_EQ(request.at("cpsId"), ShareVale::sharedInstance().chanelid().value_or(""));
    EXPECT_EQ(request.at("type"), "ios");

    games.list().activateRow(0);
    EXPECT_TRUE(opened.empty());
    ShareVale::sharedInstance().setIosWapBoxUrl(std::string("tarnBox://booking"));
    games.list().activateRow(1);
    EXPECT_EQ(opened, std::vector<std::string>{"tarnBox://booking"});

    games.goToMyOrderVc();
    auto* mine = dynamic_cast<NBSuOrderVC*>(nav->top());
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->title(), "我的预约");
    EXPECT_FALSE(mine->hasRightItem());
    ASSERT_TRUE(test::pumpUntil([&] { return mine->list().rowCount() == 1; }));
    EXPECT_EQ(mine->list().footerText(), PagedList::kNoMoreDataTitle);
}

// --- Messages ------------------------------------------------------------------------------

TEST_F(UserCentreTest, ReadingAMessageClearsItsDotAndLowersTheHomeBadge)
{
    loadScenario();
    auto& home = push(std::make_unique<NBSuUserVC>());
    ASSERT_TRUE(test::pumpUntil([&] { return home.text("msgNumL") == "3"; }));
    home.goToOtherVC(11);
    auto* messages = dynamic_cast<NBUserMsgVC*>(nav->top());
    ASSERT_NE(messages, nullptr);
    // Four messages a page; the first page ends inside the view, so the second follows.
    ASSERT_TRUE(test::pumpUntil([&] { return messages->list().rowCount() == 8; }));
    auto dots = [&] {
        std::vector<bool> shown;
        for (auto* dot : labelsNamed(messages->list().widget(), "pointView")) {
            shown.push_back(dot->get_visible());
        }
        shown.resize(std::min<size_t>(shown.size(), 4));
        return shown;
    };
    EXPECT_EQ(dots(), (std::vector<bool>{true, true, false, true}));

    // A read message opens with no request.
    messages->list().activateRow(2);
    EXPECT_EQ(nav->top()->title(), "系统消息 3");
    nav->pop();
    pumpFor(300);
    messages->list().activateRow(0);
    EXPECT_EQ(nav->top()->title(), "系统消息 1");
    ASSERT_TRUE(test::pumpUntil([&] { return dots() == std::vector<bool>{false, true, false, true}; }));
    EXPECT_EQ(home.text("msgNumL"), "2");
    nav->pop();
    pumpFor(300);
    messages->list().activateRow(1);
    ASSERT_TRUE(test::pumpUntil([&] { return home.text("msgNumL") == "1"; }));
    auto marks = received("Mynews/news");
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[0].at("id"), "1");
    EXPECT_EQ(marks[1].at("id"), "2");
    EXPECT_EQ(marks[0].at("username"), "demo");
    EXPECT_EQ(received("Mynews/listnews").front().at("channel"),
              ShareVale::sharedInstance().chanelid().value_or(""));
}

// Every message is a page of the stand-in, which the message centre opens; so is the
// customer-service chat of the home's "智能客服".
TEST_F(UserCentreTest, MessagesAndTheChatOpenPagesOfTheStandIn)
{
    loadScenario();
    for (const char* pagecode : {"1", "2"}) {
        PlistValue listed = post("Mynews/listnews", std::string("username=demo&pagecode=") + pagecode);
        ASSERT_TRUE(listed.find("c") && listed.find("c")->array()) << pagecode;
        EXPECT_FALSE(listed.find("c")->array()->empty());
        for (const PlistValue& message : *listed.find("c")->array()) {
            EXPECT_EQ(pageTitle(message.find("url")->toString()), message.find("title")->toString())
                << message.find("url")->toString();
        }
    }

    setenv(BuildSettings::environmentName(NBSuUserVC::kChatUrlSetting).c_str(),
           server->url("/webchatbot/h5chat.html?sysNum=tolvan&sourceId=1&lang=zh_CN").c_str(), 1);
    auto& home = push(std::make_unique<NBSuUserVC>());
    struct Case {
        const char* what;
        std::function<void()> open;
        const char* title;
    };
    const Case cases[] = {
        {"message", [&] {
             home.goToOtherVC(11);
             auto* messages = dynamic_cast<NBUserMsgVC*>(nav->top());
             ASSERT_NE(messages, nullptr);
             ASSERT_TRUE(test::pumpUntil([&] { return messages->list().rowCount() > 0; }));
             messages->list().activateRow(0);
         }, "系统消息 1"},
        {"chat", [&] { home.goToOtherVC(12); }, "智能客服"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        size_t depth = nav->depth();
        c.open();
        auto* page = dynamic_cast<NBSuWebPage*>(nav->top());
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(test::pumpUntil([&] { return page->web().documentTitle() == c.title || page->web().isFailureShown(); },
                                    std::chrono::seconds(20)));
        EXPECT_EQ(page->web().documentTitle(), c.title);
        EXPECT_FALSE(page->web().isFailureShown());
        while (nav->depth() > depth) {
            nav->pop();
            pumpFor(300);
        }
    }
    unsetenv(BuildSettings::environmentName(NBSuUserVC::kChatUrlSetting).c_str());
}

TEST_F(UserCentreTest, MessageFooterEndsWhetherAllnumCountsPagesOrItems)
{
    for (const char* allnum : {"pages", "items"}) {
        control("reset");
        control("scenario", std::string(R"({"lists": {"Mynews/listnews": {"shape": "top_paging", "allnum": ")") + allnum +
                                R"(", "pages": [[{"id": 1}, {"id": 2}, {"id": 3}], [{"id": 4}, {"id": 5}, {"id": 6}]]}}})");
        NBUserMsgVC page;
        ASSERT_TRUE(test::pumpUntil([&] { return page.list().rowCount() == 3; }));
        for (int i = 0; i < 8 && page.list().footerText() != PagedList::kNoMoreDataTitle; ++i) {
            size_t asked = received("Mynews/listnews").size();
            page.list().list().triggerFooterRefresh();
            test::pumpUntil([&] { return received("Mynews/listnews").size() > asked; });
            pumpFor(100);
        }
        EXPECT_EQ(page.list().footerText(), PagedList::kNoMoreDataTitle) << allnum;
        EXPECT_EQ(page.list().rowCount(), 6) << allnum;
        EXPECT_LE(received("Mynews/listnews").size(), 3u) << allnum;
    }
}

// The sub-account manager's list from a slow service that then fails: it says that it waits,
// then that it failed, with a button whose one ask shows the list; the buttons above and
// below the list stay usable throughout.
TEST_F(UserCentreTest, SubAccountListWaitsVisiblyAndAFailedOneIsAskedAgainByItsRetry)
{
    auto shownText = [](Gtk::Widget& root, const std::string& text) {
        return test::findShown(root, [&](Gtk::Widget& w) {
                   auto* label = dynamic_cast<Gtk::Label*>(&w);
                   return label && label->get_text() == text && label->get_allocated_height() > 5;
               }) != nullptr;
    };
    control("script", R"({"path": "Sdkhome/myxiaohao", "reply": {"hold": true, "raw_base64": ""}})");
    auto& subs = push(std::make_unique<NBSuSubNameVC>(""));
    ASSERT_TRUE(test::pumpUntil([] { return received("Sdkhome/myxiaohao").size() == 1; }));
    ASSERT_TRUE(test::pumpUntil([&] { return shownText(subs.widget(), LoadStateView::kWaitingText); }));
    EXPECT_NE(test::shownButton(subs.widget(), "添加小号"), nullptr);
    EXPECT_NE(test::shownButton(subs.widget(), "退出登录"), nullptr);
    release("Sdkhome/myxiaohao");
    ASSERT_TRUE(test::pumpUntil([&] { return shownText(subs.widget(), LoadStateView::kFailedText); }));
    EXPECT_TRUE(subs.dataSource().empty());

    test::Pointer pointer(*window.overlay);
    Gtk::Widget* retry = test::shownButton(subs.widget(), LoadStateView::kRetryText);
    ASSERT_NE(retry, nullptr);
    ASSERT_TRUE(pointer.clickOn(*retry));
    ASSERT_TRUE(test::pumpUntil([&] { return !subs.dataSource().empty(); }));
    EXPECT_EQ(received("Sdkhome/myxiaohao").size(), 2u);
    EXPECT_FALSE(shownText(subs.widget(), LoadStateView::kFailedText));
    EXPECT_FALSE(shownText(subs.widget(), LoadStateView::kWaitingText));
}


// --- Sub-accounts --------------------------------------------------------------------------

TEST_F(UserCentreTest, SubAccountsAreListedAddedRenamedAndExpanded)
{
    auto& subs = push(std::make_unique<NBSuSubNameVC>(""));
    ASSERT_TRUE(test::pumpUntil([&] { return subs.dataSource().size() == 1; }));
    EXPECT_EQ(subs.dataSource()[0].nickname, "小号1");
    EXPECT_TRUE(subs.dataSource()[0].lasttime);

    // A ninth character: refused, no request.
    subs.addSubName();
    EXPECT_EQ(subs.prompt().title(), "添加新小号");
    subs.prompt().setText("一二三四五六七八九");
    subs.prompt().confirm();
    EXPECT_TRUE(toastShown("请输入有效字符"));
    EXPECT_FALSE(subs.prompt().isShown());
    subs.addSubName();
    subs.prompt().cancel();
    pumpFor(200);
    EXPECT_TRUE(received("loginxiao/addxiaohao").empty());

    subs.addSubName();
    subs.prompt().setText("一二三四五六七八");
    subs.prompt().confirm();
    ASSERT_TRUE(test::pumpUntil([&] { return subs.dataSource().size() == 2; }));
    auto add = received("loginxiao/addxiaohao").front();
    EXPECT_EQ(add.at("x"), "一二三四五六七八");
    EXPECT_EQ(add.at("z"), "player");
    EXPECT_FALSE(subs.isHudShown());

    subs.showEditSubnameAlterWithModel(0);
    EXPECT_EQ(subs.prompt().title(), "修改小号昵称");
    subs.prompt().setText("主力");
    subs.prompt().confirm();
    ASSERT_TRUE(test::pumpUntil([&] { return subs.dataSource()[0].nickname == "主力"; }));
    auto rename = received("Sdkhome/editxiaohao").front();
    EXPECT_EQ(rename.at("xiaohao"), "player_1");
    EXPECT_EQ(rename.at("nickname"), "主力");

    // Expanding redraws that row alone and survives until the list reloads.
    int lists = subs.listDraws();
    EXPECT_EQ(subs.rowHeight(1), NBSuSubNameVC::kRowHeight);
    subs.doBtnClick(1);
    EXPECT_EQ(subs.rowHeight(1), NBSuSubNameVC::kExpandedRowHeight);
    EXPECT_EQ(subs.listDraws(), lists);
    EXPECT_EQ(subs.rowDraws(), 1);
    subs.loadData();
    ASSERT_TRUE(test::pumpUntil([&] { return subs.listDraws() == lists + 1; }));
    EXPECT_EQ(subs.rowHeight(1), NBSuSubNameVC::kRowHeight);

    // A refused add names the service's reason; the log-out button without a callback is inert.
    script("loginxiao/addxiaohao", R"({"code": 0, "msg": "数量已达上限"})");
    subs.addSubName();
    subs.prompt().setText("新号");
    subs.prompt().confirm();
    ASSERT_TRUE(test::pumpUntil([&] { return toastShown("小号数量已达上限"); }));
    subs.doLogout();
}

} // namespace

// One return, one request, the game drawing all the while: a return while the home's last load
// is still out waits for that answer instead of asking again, and each return after it asks
// once.
TEST_F(UserCentreTest, EachReturnToTheHomeAsksOnceAndNotWhileItsLoadIsOut)
{
    loadScenario();
    auto* tabs = openFromFloatingButton();
    ASSERT_NE(tabs, nullptr);
    NBSuUserVC& home = *tabs->home();
    NavController& stack = *tabs->navigation(0);
    ASSERT_TRUE(test::pumpUntil([&] { return home.text("ptbL") == "128.5"; }));
    test::BusyGame game;
    test::Pointer pointer(*window.overlay);
    auto homeLoads = [] { return received("sdkhomexiao/index").size(); };
    // The ledger asks for its first page as it opens: once that request is in, a load the
    // return before it sent is in too.
    auto ledgerOpened = [&] {
        const size_t before = received("Userexpand/getptblog").size();
        Gtk::Widget* balance = test::shownButton(home.widget(), "平台币");
        return balance && pointer.clickOn(*balance) &&
               test::pumpUntil([&] { return received("Userexpand/getptblog").size() > before; }) &&
               test::pumpUntil([&] { return stack.depth() == 2; });
    };

    holdAnswers("sdkhomexiao/index", R"({"a": 1, "c": {"uinfo": {"user_login": "demo", "money": "99"},
        "coupon": {"money": "0", "count": "0"}}})");
    ASSERT_TRUE(openAndReturn(pointer, home.widget(), "平台币", stack));
    ASSERT_TRUE(test::pumpUntil([&] { return homeLoads() == 2; }));
    // Its answer has not come: the next return asks nothing.
    ASSERT_TRUE(openAndReturn(pointer, home.widget(), "平台币", stack));
    ASSERT_TRUE(ledgerOpened());
    EXPECT_EQ(homeLoads(), 2u);
    release("sdkhomexiao/index");
    ASSERT_TRUE(test::pumpUntil([&] { return home.text("ptbL") == "99"; }));

    // Answered: the return from the open ledger asks once, and the home shows the account again.
    int x = 0;
    int y = 0;
    ASSERT_TRUE(pointer.restingPoint(stack.top()->widget(), -1, -1, x, y));
    Gtk::Widget* back = nullptr;
    ASSERT_TRUE(test::pumpUntil([&] { return (back = test::shownButton(stack.widget(), "返回")) != nullptr; }));
    ASSERT_TRUE(pointer.clickOn(*back));
    ASSERT_TRUE(test::pumpUntil([&] { return home.text("ptbL") == "128.5"; }));
    ASSERT_TRUE(ledgerOpened());
    EXPECT_EQ(homeLoads(), 3u);
}

// --- Failed pages --------------------------------------------------------------------------

// A page that failed is asked for again only when the player asks for it. Coming back from
// the message centre or the coin ledger to the account home (whose bar hides as it slides in,
// so that the list's view grows), and the activity page a tap on the last activity opens
// (whose bar hides too), are no asks: each list's second page fails once, and after the
// gesture it has been asked for once, through the real user centre with the pointer.
TEST_F(UserCentreTest, AFailedPageIsAskedForAgainOnlyByThePlayer)
{
    loadScenario();
    addScenario("welfare.json");
    NBSuPageOpeners::fillRows();
    auto* tabs = openFromFloatingButton();
    ASSERT_NE(tabs, nullptr);
    ASSERT_TRUE(slidIn(*tabs));
    NBSuUserVC& home = *tabs->home();
    ASSERT_TRUE(test::pumpUntil([&] { return home.text("ptbL") == "128.5"; }));
    test::Pointer pointer(*window.overlay);

    auto clickText = [&](Gtk::Widget& root, const std::string& text) { return UserCentreTest::clickText(pointer, root, text); };
    auto tabButton = [&](const std::string& title) -> Gtk::Widget* {
        return test::findShown(tabs->widget(), [&](Gtk::Widget& w) {
            return w.get_style_context()->has_class("nb-su-tab-item") &&
                   test::findShown(w, [&](Gtk::Widget& inner) {
                       auto* label = dynamic_cast<Gtk::Label*>(&inner);
                       return label && label->get_text() == title;
                   });
        });
    };
    const std::string activityPage = server->url("/sdkapicoupon2/activity/1");
    const std::string activities = R"({"lists": [{"flag": "活动", "post_title": "一", "post_date": "2026-12-01", "openurl": ")" +
                                   activityPage + R"("}, {"flag": "活动", "post_title": "二", "post_date": "2026-12-02", "openurl": ")" +
                                   activityPage + R"("}], "now_page": 1, "total_page": 2})";
    struct Case {
        const char* what;
        const char* path;
        std::string firstPage; // page 1 of 2, ending inside the view: page 2 is asked for, and fails
        // Opens the list by the pointer; answers its stack and list.
        std::function<bool(NavController*&, PagedListPage*&)> open;
        // The gesture that is no ask for the failed page.
        std::function<bool(NavController&, PagedListPage&)> gesture;
    };
    auto backToHome = [&](NavController& stack, PagedListPage&) {
        return clickText(stack.widget(), "返回") && test::pumpUntil([&] { return stack.depth() == 1; }) &&
               [&] {
                   int x = 0;
                   int y = 0;
                   return pointer.restingPoint(home.widget(), -1, -1, x, y);
               }();
    };
    const Case cases[] = {
        {"message centre", "Mynews/listnews",
         R"({"a": 1, "b": "", "c": [{"id": 1, "status": "1", "title": "一", "content": "", "addtime": "", "url": "msg/1"}], )"
         R"("nowpage": 1, "allnum": 2})",
         [&](NavController*& stack, PagedListPage*& list) {
             stack = tabs->navigation(0);
             if (!clickText(home.widget(), "消息中心") || !test::pumpUntil([&] { return stack->depth() == 2; }))
                 return false;
             auto* page = dynamic_cast<NBUserMsgVC*>(stack->top());
             return page && (list = &page->list());
         },
         backToHome},
        {"coin ledger", "Userexpand/getptblog",
         R"({"a": 1, "b": "", "c": {"lists": [{"time": "2026-12-15 10:10", "remark": "充值", "money": "1"}], )"
         R"("now_page": 1, "total_page": 2}})",
         [&](NavController*& stack, PagedListPage*& list) {
             stack = tabs->navigation(0);
             if (!clickText(home.widget(), "平台币") || !test::pumpUntil([&] { return stack->depth() == 2; }))
                 return false;
             auto* page = dynamic_cast<NBSuBillVC*>(stack->top());
             return page && (list = &page->list());
         },
         backToHome},
        {"last activity", "Sdkdetail/gameActivity", activities,
         [&](NavController*& stack, PagedListPage*& list) {
             Gtk::Widget* tab = nullptr;
             if (!test::pumpUntil([&] { return (tab = tabButton("福利")) != nullptr; }) || !pointer.clickOn(*tab) ||
                 !test::pumpUntil([&] { return tabs->selectedIndex() == 1; }))
                 return false;
             stack = tabs->navigation(1);
             auto* welfare = dynamic_cast<NBSuWelfareVC*>(stack->top());
             if (!welfare || !clickText(welfare->segments().widget(), "活动") ||
                 !test::pumpUntil([&] { return welfare->activityPage() != nullptr; }))
                 return false;
             list = &welfare->activityPage()->list();
             return true;
         },
         [&](NavController& stack, PagedListPage& list) {
             std::vector<Gtk::Label*> titles = labelsNamed(list.widget(), "title");
             Gtk::Widget* card = titles.empty() ? nullptr : titles.back()->get_ancestor(GTK_TYPE_LIST_BOX_ROW);
             if (!card || !pointer.clickOn(*card) || !test::pumpUntil([&] { return stack.depth() == 2; }))
                 return false;
             int x = 0;
             int y = 0;
             return pointer.restingPoint(stack.top()->widget(), -1, -1, x, y) &&
                    test::WindowPixels::drawn(stack.top()->widget()) && test::WindowPixels::drawn(stack.top()->widget());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        script(c.path, c.firstPage);
        control("script", R"({"path": ")" + std::string(c.path) + R"(", "reply": {"status": 500, "json": {}}})");
        NavController* stack = nullptr;
        PagedListPage* list = nullptr;
        ASSERT_TRUE(c.open(stack, list));
        ASSERT_TRUE(test::pumpUntil([&] {
            return received(c.path).size() == 2 && list->list().footerState() != PagedList::FooterState::Loading;
        }));
        ASSERT_TRUE(test::WindowPixels::drawn(list->widget()));
        ASSERT_TRUE(c.gesture(*stack, *list));
        ASSERT_TRUE(test::WindowPixels::drawn(stack->widget()));
        ASSERT_TRUE(test::WindowPixels::drawn(stack->widget()));
        std::vector<std::string> pagecodes;
        for (const auto& fields : received(c.path))
            pagecodes.push_back(fields.at("pagecode"));
        EXPECT_EQ(pagecodes, (std::vector<std::string>{"1", "2"}));
    }
}

// While a list's page is out the list shows that it waits, and a page that fails says so with
// a button that asks again, never that the list is empty or blank: the message centre, the
// activities and the server openings, opened with the pointer in the user centre, with every
// answer held back as a slow service's is. The first page fails; the retry asks it once and
// shows it. The next page fails; the footer says so, and its retry asks it once and shows it.
TEST_F(UserCentreTest, AListWaitsVisiblyAndAFailedPageSaysSoAndIsAskedAgainByItsRetry)
{
    auto scenarios = [] {
        loadScenario();
        addScenario("welfare.json");
    };
    scenarios();
    NBSuPageOpeners::fillRows();
    auto* tabs = openFromFloatingButton();
    ASSERT_NE(tabs, nullptr);
    ASSERT_TRUE(slidIn(*tabs));
    NBSuUserVC& home = *tabs->home();
    ASSERT_TRUE(test::pumpUntil([&] { return home.text("ptbL") == "128.5"; }));
    test::Pointer pointer(*window.overlay);
    auto clickText = [&](Gtk::Widget& root, const std::string& text) { return UserCentreTest::clickText(pointer, root, text); };
    // The welfare tab's segment, opened by the pointer; its list.
    auto segment = [&](const char* title, int index) -> PagedListPage* {
        if (tabs->selectedIndex() != 1) {
            Gtk::Widget* tab = test::findShown(tabs->widget(), [](Gtk::Widget& w) {
                return w.get_style_context()->has_class("nb-su-tab-item") && test::shownButton(w, "福利");
            });
            if (!tab || !pointer.clickOn(*tab) || !test::pumpUntil([&] { return tabs->selectedIndex() == 1; }))
                return nullptr;
        }
        auto* welfare = dynamic_cast<NBSuWelfareVC*>(tabs->navigation(1)->top());
        if (!welfare || !clickText(welfare->segments().widget(), title) ||
            !test::pumpUntil([&] { return welfare->isPageMade(index); }))
            return nullptr;
        return index == NBSuWelfareVC::Activities ? &welfare->activityPage()->list() : &welfare->serverPage()->list();
    };
    struct Case {
        const char* what;
        const char* path;
        std::function<PagedListPage*()> open;
        // Page 1 of 2, one row.
        std::string firstPage;
        // The words the list shows when the service says it is empty; never shown here.
        const char* emptyText;
    };
    const Case cases[] = {
        {"message centre", "Mynews/listnews",
         [&]() -> PagedListPage* {
             NavController& stack = *tabs->navigation(0);
             if (!clickText(home.widget(), "消息中心") || !test::pumpUntil([&] { return stack.depth() == 2; }))
                 return nullptr;
             auto* page = dynamic_cast<NBUserMsgVC*>(stack.top());
             return page ? &page->list() : nullptr;
         },
         R"({"a": 1, "b": "", "c": [{"id": 1, "status": "1", "title": "一", "content": "", "addtime": "", "url": "msg/1"}], )"
         R"("nowpage": 1, "allnum": 2})",
         nullptr},
        {"activities", "Sdkdetail/gameActivity", [&] { return segment("活动", NBSuWelfareVC::Activities); },
         R"({"lists": [{"flag": "活动", "post_title": "一", "post_date": ""}], "now_page": 1, "total_page": 2})",
         NBActivityVC::kEmptyText},
        {"server openings", "Server/lists2", [&] { return segment("开服", NBSuWelfareVC::Servers); },
         R"({"lists": [{"servername": "1区", "day": "", "hour": "", "status": 1}], "now_page": 1, "total_page": 2})",
         nullptr},
    };
    auto shownText = [](Gtk::Widget& root, const std::string& text) {
        return test::findShown(root, [&](Gtk::Widget& w) {
            auto* label = dynamic_cast<Gtk::Label*>(&w);
            return label && label->get_text() == text && label->get_allocated_height() > 5;
        }) != nullptr;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string failure = R"({"path": ")" + std::string(c.path) +
                                    R"(", "reply": {"status": 500, "json": {}, "hold": true}})";
        control("script", failure);
        PagedListPage* list = c.open();
        ASSERT_NE(list, nullptr);
        // Slow: it waits, and shows it.
        ASSERT_TRUE(test::pumpUntil([&] { return received(c.path).size() == 1; }));
        ASSERT_TRUE(test::pumpUntil([&] { return shownText(list->widget(), LoadStateView::kWaitingText); }));
        EXPECT_EQ(list->rowCount(), 0);
        EXPECT_FALSE(list->isEmptyShown());
        release(c.path);
        ASSERT_TRUE(test::pumpUntil([&] { return shownText(list->widget(), LoadStateView::kFailedText); }));
        EXPECT_FALSE(shownText(list->widget(), LoadStateView::kWaitingText));
        EXPECT_FALSE(list->isEmptyShown());
        if (c.emptyText) {
            EXPECT_FALSE(shownText(list->widget(), c.emptyText));
        }
        EXPECT_EQ(received(c.path).size(), 1u);

        // The retry: one ask, which waits visibly too, then the first page. Its second page
        // fails once the first is in.
        holdAnswers(c.path, c.firstPage);
        control("script", failure);
        ASSERT_TRUE(clickText(list->widget(), LoadStateView::kRetryText));
        ASSERT_TRUE(test::pumpUntil([&] { return received(c.path).size() == 2; }));
        ASSERT_TRUE(test::pumpUntil([&] { return shownText(list->widget(), LoadStateView::kWaitingText); }));
        release(c.path);
        ASSERT_TRUE(test::pumpUntil([&] { return list->rowCount() == 1; }));
        ASSERT_TRUE(test::pumpUntil([&] { return received(c.path).size() == 3; }));
        release(c.path);
        ASSERT_TRUE(test::pumpUntil([&] { return list->isFooterRetryShown(); }));
        EXPECT_EQ(list->footerText(), PagedList::kFailedTitle);
        EXPECT_EQ(list->loadState().state(), LoadStateView::State::Hidden);
        EXPECT_EQ(list->rowCount(), 1);

        // The footer's retry asks for that page once, and it comes.
        ASSERT_TRUE(clickText(list->widget(), LoadStateView::kRetryText));
        ASSERT_TRUE(test::pumpUntil([&] { return list->rowCount() > 1; }));
        EXPECT_EQ(received(c.path).size(), 4u);
        std::vector<std::string> pagecodes;
        for (const auto& fields : received(c.path))
            pagecodes.push_back(fields.at("pagecode"));
        EXPECT_EQ(pagecodes, (std::vector<std::string>{"1", "1", "2", "2"}));
        control("reset");
        scenarios();
    }
}
