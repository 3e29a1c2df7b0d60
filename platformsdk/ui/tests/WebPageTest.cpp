#include "platformsdk/core/ShareVale.h"
#include "platformsdk/ui/LayerHost.h"
#include "platformsdk/ui/NBAccountSession.h"
#include "platformsdk/ui/NBHelperButton.h"
#include "platformsdk/ui/NBUrlOpener.h"
#include "platformsdk/ui/NBWebFailureView.h"
#include "platformsdk/ui/NBWebPage.h"
#include "platformsdk/ui/NBWebPolicy.h"
#include "platformsdk/ui/tests/support/HostWindow.h"
#include "platformsdk/ui/tests/support/Pointer.h"
#include "platformsdk/ui/tests/support/ShownWidgets.h"
#include "tools/testing/GtkTesting.h"
#include "tools/testing/LocalServer.h"

#include <gtest/gtest.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/stack.h>

using namespace tolvan;

TEST(WebPageTest, NavigationStaysOnTheWeb)
{
    using D = NBWebPolicy::Decision;
    struct Case {
        const char* url;
        D expected;
    } cases[] = {
        {"https://example.com/Agreement/rw?sid=1", D::Load},
        {"HTTP://example.com/", D::Load},
        {"about:blank", D::Load},
        {"norbel://rw", D::OpenBoxApp},
        {"https://example.com/go?to=norbel://rw", D::OpenBoxApp},
        {"file:///etc/passwd", D::Refuse},
        {"javascript:alert(1)", D::Refuse},
        {"tarnBox://quickLogin&1", D::Refuse}, // the box app opens through the opener, not in the view
        {"data:text/html,<b>x</b>", D::Refuse},
        {"", D::Refuse},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NBWebPolicy::decide(c.url), c.expected) << c.url;
    }
}

TEST(WebPageTest, OnlyWebAndBoxAddressesLeaveTheSdk)
{
    std::vector<std::string> opened;
    NBUrlOpener::setHandler([&](const std::string& url) { opened.push_back(url); });
    struct Case {
        const char* url;
        bool allowed;
    } cases[] = {
        {"https://example.com/", true},
        {"http://example.com/", true},
        {"tarnBox://fanliURL", true},
        {"TARNBOX://quickLogin&7", true},
        {"file:///home/user/.ssh/id_rsa", false},
        {"smb://host/share", false},
        {"tarnBoxevil://x", false},
        {"https://example.com/a b", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NBUrlOpener::open(c.url), c.allowed) << c.url;
    }
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.com/", "http://example.com/", "tarnBox://fanliURL",
                                                "TARNBOX://quickLogin&7"}));
    NBUrlOpener::setHandler({});
    EXPECT_FALSE(NBUrlOpener::open("https://example.com/"));
}

namespace {

// A widget shown on the host until the end of the scope, however a test ends.
struct ShownLayer {
    ShownLayer(LayerHost& host, Gtk::Widget& widget)
        : host(host)
        , widget(widget)
    {
        host.add(LayerHost::Layer::Presented, widget);
    }
    ~ShownLayer() { host.remove(widget); }
    LayerHost& host;
    Gtk::Widget& widget;
};

class WebPageScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!screen.open(640, 480)) {
            GTEST_SKIP() << "no display";
        }
        LayerHost::setCurrent(screen.host.get());
        // The floating button shows only for an account logged in.
        ShareVale::sharedInstance().setUserName(std::string("player"));
        NBAccountSession::loggedIn();
        pages = std::make_unique<test::LocalServer>(std::vector<std::string>{
            "/usr/bin/python3", test::LocalServer::sourcePath("tools/testing/page_server.py"), TOLVAN_TEST_DATA_DIR});
    }

    // The page server again, where it was before it went away.
    void startPagesOn(int port)
    {
        pages = std::make_unique<test::LocalServer>(std::vector<std::string>{
            "/usr/bin/python3", test::LocalServer::sourcePath("tools/testing/page_server.py"), "--port",
            std::to_string(port), TOLVAN_TEST_DATA_DIR});
    }

    // Whether the page shows the SDK's failure view with its words.
    static bool showsFailure(NBWebPage& page)
    {
        for (const char* text : {NBWebFailureView::kLoadFailedText, NBWebFailureView::kLoadFailedHint}) {
            if (!test::findShown(page.widget(), [&](Gtk::Widget& w) {
                    auto* label = dynamic_cast<Gtk::Label*>(&w);
                    return label && label->get_text() == text;
                })) {
                return false;
            }
        }
        return page.isFailureShown();
    }

    // The failure view's own back button (the bar's back has the same tooltip).
    Gtk::Widget* failureBack()
    {
        Gtk::Widget* card = test::findShown(*screen.overlay, [](Gtk::Widget& w) { return w.get_name() == "NBWebFailureView"; });
        return card ? test::shownButton(*card, NBWebFailureView::kBackText) : nullptr;
    }

    void TearDown() override
    {
        NBHelperButton::destroyShared();
        ShareVale::sharedInstance().setIsHideSuspend(false);
    }

    test::HostWindow screen;
    std::unique_ptr<test::LocalServer> pages;
};

} // namespace

TEST_F(WebPageScreenTest, BackWalksHistoryThenClosesTheTab)
{
    auto* button = NBHelperButton::shared();
    NBHelperButton::hide();
    NBWebPage page("客服", pages->url("/first.html"));
    int closed = 0;
    page.setCloseHandler([&] { ++closed; });
    page.load();
    screen.host->add(LayerHost::Layer::Presented, page.widget());
    EXPECT_EQ(page.title(), "客服");
    EXPECT_FALSE(page.hasMoreButton());
    ASSERT_TRUE(test::pumpUntil([&] { return page.currentUri().find("second.html") != std::string::npos; }))
        << page.currentUri(); // the first page moves on by itself
    ASSERT_TRUE(test::pumpUntil([&] { return page.canGoBack(); }));

    page.goBack();
    EXPECT_TRUE(test::pumpUntil([&] { return page.currentUri().find("first.html") != std::string::npos; }));
    EXPECT_EQ(closed, 0);

    ASSERT_TRUE(test::pumpUntil([&] { return !page.canGoBack(); }));
    page.goBack();
    EXPECT_EQ(closed, 1);
    // Asked for again, the button comes as the page goes.
    EXPECT_FALSE(button->isVisible());
    screen.host->remove(page.widget());
    EXPECT_TRUE(button->isVisible());
}

TEST_F(WebPageScreenTest, PushedPagePopsAndHiddenButtonStaysHidden)
{
    auto* button = NBHelperButton::shared();
    NBHelperButton::hide();
    ShareVale::sharedInstance().setIsHideSuspend(true);
    NBWebPage tab("任务", "file:///etc/hostname"); // refused: nothing loads
    int closed = 0;
    tab.setCloseHandler([&] { ++closed; });
    tab.load();
    EXPECT_EQ(tab.currentUri(), "");
    tab.goBack();
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(button->isVisible());

    NBWebPage pushed("帮助", "about:blank");
    int popped = 0;
    pushed.setIsShowSuperVc(true);
    pushed.setIsShowMore(true);
    pushed.setPopHandler([&] { ++popped; });
    pushed.load();
    EXPECT_TRUE(pushed.hasMoreButton());
    pushed.goBack();
    EXPECT_EQ(popped, 1);
}

TEST_F(WebPageScreenTest, SignedQueryNeverLeavesAsReferer)
{
    test::LocalServer other({"/usr/bin/python3", std::string(TOLVAN_TEST_DATA_DIR) + "/referer_server.py"});
    // Another port, and another host name for the same address: both other origins.
    for (const std::string& next : {other.url("/show"), "http://localhost:" + std::to_string(other.port()) + "/show"}) {
        NBWebPage page("任务", pages->url("/leak.html?sid=SID42&sign=SIGN99&next=") + next);
        page.load();
        ASSERT_TRUE(test::pumpUntil([&] { return page.currentUri() == next && page.documentTitle() != "signed" &&
                                                 !page.documentTitle().empty(); }))
            << page.currentUri();
        EXPECT_EQ(page.documentTitle(), "none") << next;
    }
}

// A tab opened while the service is away: the SDK's words instead of the engine's error page,
// a click on "返回" leaves as the tab's back does, and once the service is back the tab loads
// its page when the player shows it again.
TEST_F(WebPageScreenTest, TabThatCannotReachTheServiceSaysSoAndLoadsWhenShownAgain)
{
    NBHelperButton::shared();
    const int port = pages->port();
    const std::string url = pages->url("/second.html");
    pages.reset();
    // Before the page: the page's widget leaves the stack first, however the test ends.
    Gtk::Stack stack;
    Gtk::Label welfare("福利");
    NBWebPage tab("任务", url);
    int closed = 0;
    tab.setCloseHandler([&] { ++closed; });
    tab.load();
    stack.add(tab.widget(), "task");
    stack.add(welfare, "welfare");
    stack.show_all();
    stack.set_visible_child("task");
    ShownLayer shown(*screen.host, stack);

    ASSERT_TRUE(test::pumpUntil([&] { return showsFailure(tab); }));
    test::pumpUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_TRUE(showsFailure(tab));
    EXPECT_EQ(tab.documentTitle(), "");
    Gtk::Widget* back = failureBack();
    ASSERT_NE(back, nullptr);
    test::Pointer pointer(*screen.overlay);
    ASSERT_TRUE(pointer.clickOn(*back));
    EXPECT_TRUE(test::pumpUntil([&] { return closed == 1; }));

    // The player looks at another tab, the service comes back, the player returns.
    stack.set_visible_child("welfare");
    test::pumpUntil([] { return false; }, std::chrono::milliseconds(100));
    startPagesOn(port);
    stack.set_visible_child("task");
    ASSERT_TRUE(test::pumpUntil([&] { return tab.documentTitle() == "second"; })) << tab.currentUri();
    EXPECT_FALSE(tab.isFailureShown());
}

// A link that cannot be followed any more (the server answers 404, or has gone): the failure
// view covers the page it was clicked on, and "返回" uncovers that page rather than leaving it.
TEST_F(WebPageScreenTest, FailedLinkLeavesItsPageUnderTheFailureView)
{
    struct Case {
        const char* page;
        const char* title;
        bool serverGone;
    } cases[] = {
        {"/broken.html", "broken", false},
        {"/away.html", "away", true},
    };
    for (const auto& c : cases) {
        NBWebPage page("帮助", pages->url(c.page));
        int popped = 0;
        page.setIsShowSuperVc(true);
        page.setPopHandler([&] { ++popped; });
        page.load();
        ShownLayer shown(*screen.host, page.widget());
        ASSERT_TRUE(test::pumpUntil([&] { return page.documentTitle() == c.title; })) << c.page;
        if (c.serverGone) {
            pages.reset();
        }

        test::Pointer pointer(*screen.overlay);
        int x = 0;
        int y = 0;
        Gtk::Widget& view = page.widget();
        ASSERT_TRUE(view.translate_coordinates(*view.get_toplevel(), view.get_allocated_width() / 2,
                                               view.get_allocated_height() / 2, x, y));
        pointer.click(x, y);
        ASSERT_TRUE(test::pumpUntil([&] { return showsFailure(page); })) << c.page;
        Gtk::Widget* back = failureBack();
        ASSERT_NE(back, nullptr);
        ASSERT_TRUE(pointer.clickOn(*back));
        ASSERT_TRUE(test::pumpUntil([&] { return !page.isFailureShown(); })) << c.page;
        EXPECT_EQ(page.documentTitle(), c.title);
        EXPECT_EQ(popped, 0);
    }
}
