// The SDK's screens against the stand-in platform server under Xvfb: the paged list over a
// three-page list, the online-time reports ending in the play-time notice, the floating
// button dragged with the real pointer and opening the user centre's signed task page (also
// after the window changed its size), and the web image loader against a local file server.

#include "platform/BuildSettings.h"
#include "platform/HttpClient.h"
#include "platformsdk/core/NBJson.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/core/tests/support/SdkTestEnvironment.h"
#include "platformsdk/ui/LayerHost.h"
#include "platformsdk/ui/ListPage.h"
#include "platformsdk/ui/NBBundle.h"
#include "platformsdk/ui/NBHelperButton.h"
#include "platformsdk/ui/NBImages.h"
#include "platformsdk/ui/NBScreenHost.h"
#include "platformsdk/ui/NBText.h"
#include "platformsdk/ui/NBUrlOpener.h"
#include "platformsdk/ui/NBWebImage.h"
#include "platformsdk/ui/NBWebPage.h"
#include "platformsdk/ui/UserCentreLayer.h"
#include "platformsdk/ui/tests/support/Pointer.h"
#include "platformsdk/ui/tests/support/StandInFixture.h"
#include "tools/testing/GtkTesting.h"
#include "tools/testing/LocalServer.h"
#include "tools/testing/TempHome.h"

#include <gdkmm/pixbuf.h>
#include <gtest/gtest.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/image.h>
#include <gdkmm/screen.h>
#include <gtkmm/overlay.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>

using namespace tolvan;

namespace {

constexpr int W = 640;
constexpr int H = 480;

class ScreensStandInTest : public test::StandInFixture {
protected:
    void SetUp() override
    {
        if (!test::initGtk()) {
            GTEST_SKIP() << "no display";
        }
        setenv("TOLVAN_PLATFORM_SERVICE_URL", server->url("/").c_str(), 1);
        control("reset");
        ShareVale::sharedInstance().setUserName(std::string("player"));
        ShareVale::sharedInstance().setSid(PlistValue("SID7"));
        gameWindow = std::make_unique<Gtk::Window>();
        gameWindow->set_default_size(W, H);
        overlay = Gtk::manage(new Gtk::Overlay);
        // The game counts the clicks that reach it.
        game = Gtk::manage(new Gtk::EventBox);
        game->add_events(Gdk::BUTTON_PRESS_MASK);
        game->signal_button_press_event().connect([this](GdkEventButton*) {
            ++gameClicks;
            return true;
        });
        overlay->add(*game);
        gameWindow->add(*overlay);
        gameWindow->show_all();
        screens = std::make_unique<NBScreenHost>(*overlay);
        test::pumpUntil([&] { return overlay->get_allocated_width() == W && overlay->get_allocated_height() == H; });
    }

    void TearDown() override
    {
        screens.reset();
        gameWindow.reset();
    }

    // The window takes a new size, as when the player drags its corner. A window wider than
    // the screen stands with its right edge on the screen, where the docked button is.
    void resizeWindow(int width, int height)
    {
        int screenWidth = gameWindow->get_screen()->get_width();
        gameWindow->move(std::min(0, screenWidth - width), 0);
        gameWindow->resize(width, height);
        test::pumpUntil([&] {
            return overlay->get_allocated_width() == width && overlay->get_allocated_height() == height;
        }, std::chrono::seconds(5));
    }

    // Where the floating button stands in the window: its left and top edges.
    bool buttonAt(int& x, int& y)
    {
        for (Gtk::Widget* layer : screens->host().layers()) {
            if (layer->get_style_context()->has_class("nb-helper-button"))
                return layer->get_mapped() && layer->translate_coordinates(*overlay, 0, 0, x, y);
        }
        return false;
    }

    static std::vector<std::string> pagecodes(const std::string& path)
    {
        std::vector<std::string> result;
        for (const auto& fields : received(path)) {
            result.push_back(fields.count("pagecode") ? fields.at("pagecode") : "");
        }
        return result;
    }

    std::unique_ptr<Gtk::Window> gameWindow;
    Gtk::Overlay* overlay = nullptr;
    Gtk::EventBox* game = nullptr;
    int gameClicks = 0;
    std::unique_ptr<NBScreenHost> screens;
};

// Three pages of two rows each on "Test/list", in the envelope shape.
const char* const kThreePages = R"({"lists": {"Test/list": {"shape": "envelope", "pages": [
    [{"title": "一", "time": "1"}, {"title": "二", "time": "2"}],
    [{"title": "三", "time": "3"}, {"title": "四", "time": "4"}],
    [{"title": "五", "time": "5"}, {"title": "<b>六</b>", "time": "6"}]]},
  "Test/empty": {"shape": "envelope", "pages": []}}})";

ListDescriptor listOn(const std::string& path)
{
    ListDescriptor descriptor;
    descriptor.path = path;
    descriptor.parameters = [] {
        NBParameters parameters;
        parameters.set("username", ShareVale::sharedInstance().userName());
        return parameters;
    };
    descriptor.emptyText = "暂无记录";
    descriptor.bindings = {{"title", "title"}, {"time", "time"}};
    return descriptor;
}

} // namespace

TEST_F(ScreensStandInTest, PagedListWalksThreePagesThenSaysAllLoaded)
{
    control("scenario", kThreePages);
    ListPage page(listOn("Test/list"));
    screens->host().add(LayerHost::Layer::Presented, page.widget());
    page.start();
    auto& list = page.list();
    ASSERT_TRUE(test::pumpUntil([&] { return list.rowCount() == 2; }));
    EXPECT_EQ(list.footerText(), PagedList::kMoreTitle);

    // A failed next page keeps its number: the next pull asks for the same page again.
    control("script", R"({"path": "Test/list", "reply": {"status": 500, "json": {}}})");
    list.list().triggerFooterRefresh();
    ASSERT_TRUE(test::pumpUntil([&] { return pagecodes("Test/list").size() == 2; }));
    ASSERT_TRUE(test::pumpUntil([&] { return list.list().footerState() == PagedList::FooterState::Failed; }));
    EXPECT_EQ(list.list().page(), 1);
    for (int rows : {4, 6}) {
        list.list().triggerFooterRefresh();
        ASSERT_TRUE(test::pumpUntil([&] { return list.rowCount() == rows; })) << rows;
    }
    EXPECT_EQ(list.footerText(), "已全部加载完毕");
    list.list().triggerFooterRefresh(); // nothing more to ask
    EXPECT_EQ(pagecodes("Test/list"), (std::vector<std::string>{"1", "2", "2", "3"}));
    EXPECT_EQ(received("Test/list").front().at("username"), "player");

    // The header starts again from page 1 and the footer can load once more.
    list.list().triggerHeaderRefresh();
    ASSERT_TRUE(test::pumpUntil([&] { return list.rowCount() == 2; }));
    EXPECT_EQ(pagecodes("Test/list").back(), "1");
    EXPECT_EQ(list.footerText(), PagedList::kMoreTitle);
    EXPECT_FALSE(list.isEmptyShown());
    screens->host().remove(page.widget());
}

TEST_F(ScreensStandInTest, EmptyListShowsItsPlaceholder)
{
    control("scenario", kThreePages);
    ListPage page(listOn("Test/empty"));
    screens->host().add(LayerHost::Layer::Presented, page.widget());
    EXPECT_FALSE(page.list().isEmptyShown()); // not before the first page is in
    page.start();
    ASSERT_TRUE(test::pumpUntil([&] { return page.list().isEmptyShown(); }));
    EXPECT_EQ(page.list().footerText(), "已全部加载完毕");
    screens->host().remove(page.widget());
}

TEST_F(ScreensStandInTest, ThirdReportReachesTheLimitAndTheNoticeBlocksTheGame)
{
    control("scenario", R"({"replies": {"login/setTime": [{"z": 1}, {"z": 0}, {"z": -2, "b": "limit"}, {"z": 1}]}})");
    NBScreenHost::loginSucceeded({});
    NBHelperButton* button = NBHelperButton::shared();
    ASSERT_NE(button, nullptr);
    test::Pointer pointer(*overlay);
    pointer.click(W / 3, H / 3);
    EXPECT_EQ(gameClicks, 1);

    button->setTimerReporter({}, std::chrono::milliseconds(150));
    button->startTimer();
    ASSERT_TRUE(test::pumpUntil([&] { return button->isNoticeShown(); }));
    EXPECT_FALSE(button->isTimerRunning());
    // Several more intervals: no fourth report.
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(700);
    test::pumpUntil([&] { return std::chrono::steady_clock::now() >= until; }, std::chrono::seconds(2));
    auto reports = received("login/setTime");
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].at("n"), "player");
    EXPECT_EQ(reports[0].at("g"), "1001");

    pointer.click(W / 3, H / 3);
    pointer.click(20, H - 20);
    EXPECT_EQ(gameClicks, 1);

    // The next account's login takes the notice away.
    NBScreenHost::loginSucceeded({});
    EXPECT_FALSE(button->isNoticeShown());
    button->stopTimer();
    pointer.click(W / 3, H / 3);
    EXPECT_EQ(gameClicks, 2);
}

TEST_F(ScreensStandInTest, ButtonDraggedByThePointerDocksAndATapOpensTheSignedTaskPage)
{
    NBScreenHost::loginSucceeded({});
    NBHelperButton* button = NBHelperButton::shared();
    ASSERT_NE(button, nullptr);
    button->stopTimer();
    test::Pointer pointer(*overlay);
    // Docked at the right edge, half outside: grab its visible half.
    ASSERT_EQ(button->centerX(), W);

    // Released far from the edges it stays; near the left edge it docks there; near the bottom
    // it docks on the bottom edge.
    struct Row {
        int x, y;
        double centerX, centerY;
        int status;
    };
    const Row rows[] = {
        {W / 2, H / 2, W / 2.0, H / 2.0, 1},
        {40, H / 2, 0, H / 2.0, 0},
        {W / 2, H - 30, W / 2.0, double(H), 0},
    };
    int fromX = W - 15;
    int fromY = 75;
    for (const auto& row : rows) {
        pointer.drag(fromX, fromY, row.x, row.y);
        test::pumpUntil([&] { return button->centerX() == row.centerX && button->centerY() == row.centerY; },
                        std::chrono::seconds(2));
        EXPECT_EQ(button->centerX(), row.centerX) << row.x << "," << row.y;
        EXPECT_EQ(button->centerY(), row.centerY) << row.x << "," << row.y;
        EXPECT_EQ(button->status(), row.status) << row.x << "," << row.y;
        // The next grab takes the part of the button that lies inside the window.
        fromX = int(std::clamp(button->centerX(), 15.0, W - 15.0));
        fromY = int(std::clamp(button->centerY(), 20.0, H - 20.0));
    }
    EXPECT_EQ(gameClicks, 0);

    // A tap opens the user centre on the signed task page.
    std::vector<std::string> opened;
    NBUrlOpener::setHandler([&](const std::string& url) { opened.push_back(url); });
    ShareVale::sharedInstance().setIosWapBoxUrl(server->url("/box"));
    pointer.click(fromX, fromY);
    ASSERT_TRUE(UserCentreLayer::isPresented());
    EXPECT_FALSE(button->isVisible());
    ASSERT_TRUE(test::pumpUntil([] { return UserCentreLayer::webPage()->documentTitle() == "任务"; },
                                std::chrono::seconds(20)));
    auto pages = received("Agreement/rw");
    ASSERT_EQ(pages.size(), 1u);
    auto& query = pages[0];
    EXPECT_EQ(query.at("gid"), "1001");
    EXPECT_EQ(query.at("gameid"), "1001");
    EXPECT_EQ(query.at("sid"), "SID7");
    EXPECT_EQ(query.at("username"), "player");
    EXPECT_EQ(query.at("device"), "ios");
    EXPECT_EQ(query.at("sign"), NBText::md5String("username=player&appkey=" + BuildSettings::get("PlatformWebSignKey") +
                                                  "&logintime=" + query.at("logintime")));

    // The task link (the whole middle of the page) goes to the box app and never loads.
    pointer.click(W / 2, H / 2);
    ASSERT_TRUE(test::pumpUntil([&] { return !opened.empty(); }));
    EXPECT_EQ(opened, (std::vector<std::string>{server->url("/box")}));
    EXPECT_NE(UserCentreLayer::webPage()->currentUri().find("Agreement/rw"), std::string::npos);

    // Back at the root of the page closes the user centre and brings the button back.
    UserCentreLayer::webPage()->goBack();
    ASSERT_TRUE(test::pumpUntil([] { return !UserCentreLayer::isPresented(); }));
    EXPECT_TRUE(button->isVisible());
    ShareVale::sharedInstance().setIosWapBoxUrl(std::nullopt);
}

// The window is made smaller and larger: the button docked at the right edge stays on that edge
// at the same relative height, where a click on it opens the user centre; docked at the left
// edge it keeps that edge; left fully shown near a corner it is kept wholly inside.
TEST_F(ScreensStandInTest, ButtonFollowsTheWindowsSizeAndAClickOnItStillOpensTheUserCentre)
{
    resizeWindow(1280, 720);
    NBScreenHost::loginSucceeded({});
    NBHelperButton* button = NBHelperButton::shared();
    ASSERT_NE(button, nullptr);
    button->stopTimer();
    ASSERT_EQ(button->centerX(), 1280);
    const double relativeY = button->centerY() / 720;
    test::Pointer pointer(*overlay);
    struct Size {
        int width, height;
    };
    for (Size size : {Size{960, 540}, Size{1600, 900}}) {
        SCOPED_TRACE(size.width);
        resizeWindow(size.width, size.height);
        ASSERT_EQ(overlay->get_allocated_width(), size.width);
        const int top = int(relativeY * size.height - NBHelperButton::kHeight / 2);
        int x = 0;
        int y = 0;
        // Half of it in the window, at the right edge.
        EXPECT_TRUE(test::pumpUntil([&] { return buttonAt(x, y) && x == size.width - 30 && y == top; },
                                    std::chrono::seconds(2)))
            << x << "," << y;
        EXPECT_EQ(button->centerX(), size.width);
        EXPECT_EQ(button->status(), 0);
        pointer.click(size.width - 15, top + 45);
        ASSERT_TRUE(UserCentreLayer::isPresented());
        EXPECT_FALSE(button->isVisible());
        UserCentreLayer::dismiss();
        NBHelperButton::show();
    }
    EXPECT_EQ(gameClicks, 0);

    // Docked at the left edge mid-height, then larger: the same edge, the same relative height.
    resizeWindow(960, 540);
    pointer.drag(960 - 15, int(relativeY * 540), 40, 270);
    ASSERT_TRUE(test::pumpUntil([&] { return button->centerX() == 0; }, std::chrono::seconds(2)));
    resizeWindow(1280, 720);
    EXPECT_EQ(button->centerX(), 0);
    EXPECT_EQ(button->centerY(), 360);
    // Fully shown near the bottom right corner, then smaller: pulled inside both edges.
    pointer.drag(15, 360, 1280 - 100, 720 - 60);
    ASSERT_TRUE(test::pumpUntil([&] { return button->status() == 1; }, std::chrono::seconds(2)));
    resizeWindow(960, 540);
    EXPECT_EQ(button->centerX(), 960 - NBHelperButton::kWidth / 2);
    EXPECT_EQ(button->centerY(), 540 - NBHelperButton::kHeight / 2);
    resizeWindow(640, 480);
}

TEST_F(ScreensStandInTest, WebImageShowsThePlaceholderUntilTheImageArrives)
{
    char pattern[] = "/tmp/tolvan-web-image-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    std::string folder = pattern;
    NBImages::gradientColorImage({NBColor::colorWithHexString("#ff0000")}, 0, 8, 8)->save(folder + "/icon.png", "png");
    test::LocalServer images({"python3", test::LocalServer::sourcePath("tools/testing/page_server.py"), folder});
    NBWebImage::clearCache();
    auto width = [](Gtk::Image& image) { return image.get_pixbuf() ? image.get_pixbuf()->get_width() : 0; };
    int placeholder = NBBundle::sdkImageNamed("nb_image_placeholder")->get_width();

    Gtk::Image icon;
    NBWebImage::setGameIcon(icon, images.url("/icon.png"), "nb_image_placeholder");
    EXPECT_EQ(width(icon), placeholder);
    EXPECT_TRUE(test::pumpUntil([&] { return width(icon) == 8; }));

    Gtk::Image missing;
    NBWebImage::setGameIcon(missing, images.url("/missing.png"), "nb_image_placeholder");
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    test::pumpUntil([&] { return std::chrono::steady_clock::now() >= until; }, std::chrono::seconds(1));
    EXPECT_EQ(width(missing), placeholder);

    Gtk::Image untouched;
    NBWebImage::setGameIcon(untouched, "not an address", "");
    EXPECT_EQ(width(untouched), 0);
    NBWebImage::setGameIcon(untouched, "", "nb_list_empty");
    EXPECT_EQ(width(untouched), NBBundle::sdkImageNamed("nb_list_empty")->get_width());
    std::filesystem::remove_all(folder);
}
