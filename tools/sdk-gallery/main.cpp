// sdk-gallery: opens each SDK screen that exists over a stand-in game view, against the
// stand-in platform server, and writes a PNG of each into the folder it is given. It is how a
// person looks at the SDK without a game; every new screen adds a row to the table below.
//
//   sdk-gallery OUTPUT_FOLDER        (needs a display: run it under Xvfb)

#include "platform/HttpClient.h"
#include "platform/PlistValue.h"
#include "platformsdk/checkout/NBCouponsVC.h"
#include "platformsdk/checkout/NBPayNoticeView.h"
#include "platformsdk/checkout/NBPayVC.h"
#include "platformsdk/checkout/NBSuPtbVC.h"
#include "platformsdk/checkout/NBWebPayVC.h"
#include "platformsdk/checkout/WebPane.h"
#include "platformsdk/community/NBInputView.h"
#include "platformsdk/community/NBPingTwoVC.h"
#include "platformsdk/community/NBPingVC.h"
#include "platformsdk/community/NBStrategyVC.h"
#include "platformsdk/community/NBSuStrategyVC.h"
#include "platformsdk/core/NBPayRequests.h"
#include "platformsdk/core/NBValue.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/core/tests/support/SdkTestEnvironment.h"
#include "platformsdk/ui/HelperButtonDocking.h"
#include "platformsdk/ui/InputCover.h"
#include "platformsdk/ui/LayerHost.h"
#include "platformsdk/ui/NBAccountSession.h"
#include "platformsdk/ui/ListPage.h"
#include "platformsdk/ui/NBColor.h"
#include "platformsdk/ui/NBGameOverView.h"
#include "platformsdk/ui/NBHelperButton.h"
#include "platformsdk/ui/NBImages.h"
#include "platformsdk/ui/NBLoginVC.h"
#include "platformsdk/ui/NBLoginWebView.h"
#include "platformsdk/ui/NBPromptCard.h"
#include "platformsdk/ui/NBProgressDP.h"
#include "platformsdk/ui/NBPromptCard.h"
#include "platformsdk/ui/NBScreenHost.h"
#include "platformsdk/ui/NBShowLabel.h"
#include "platformsdk/ui/NBSuWebPage.h"
#include "platformsdk/ui/NBTab.h"
#include "platformsdk/ui/NBToast.h"
#include "platformsdk/ui/NBUpdateView.h"
#include "platformsdk/ui/NBViewStyle.h"
#include "platformsdk/ui/NBWebPage.h"
#include "platformsdk/ui/NavController.h"
#include "platformsdk/ui/Page.h"
#include "platformsdk/ui/PagedListPage.h"
#include "platformsdk/ui/UserCentreLayer.h"
#include "platformsdk/ui/tests/support/WindowPixels.h"
#include "platformsdk/usercentre/NBSuBangView.h"
#include "platformsdk/usercentre/NBSuBillVC.h"
#include "platformsdk/usercentre/NBSuForgetView.h"
#include "platformsdk/usercentre/NBSuJieView.h"
#include "platformsdk/usercentre/NBSuOrderVC.h"
#include "platformsdk/usercentre/NBSuRzView.h"
#include "platformsdk/usercentre/NBSuSubNameVC.h"
#include "platformsdk/usercentre/NBSuTabBarVC.h"
#include "platformsdk/usercentre/NBSuUserVC.h"
#include "platformsdk/usercentre/NBUserMsgVC.h"
#include "platformsdk/welfare/NBActivityVC.h"
#include "platformsdk/welfare/NBGiftVC.h"
#include "platformsdk/welfare/NBServerVC.h"
#include "platformsdk/welfare/NBSuCouponVC.h"
#include "platformsdk/welfare/NBSuMyCouponVC.h"
#include "platformsdk/welfare/NBSuWelfareVC.h"
#include "platformsdk/welfare/NBWelfareVC.h"
#include "tools/testing/GtkTesting.h"
#include "tools/testing/LocalServer.h"

#include <gdkmm/pixbuf.h>
#include <gtkmm/box.h>
#include <gtkmm/container.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/textview.h>
#include <gtkmm/window.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using namespace tolvan;

namespace {

// The window, the presented navigation stack and the area grabbed for a PNG share this size, so a
// change here moves the three together.
constexpr int kWidth = 960;
constexpr int kHeight = 540;

// The stand-in game: a dark field with a grid, so that covers and cards show against it.
Gtk::Widget* dummyGame()
{
    auto* area = Gtk::manage(new Gtk::DrawingArea);
    area->signal_draw().connect([area](const Cairo::RefPtr<Cairo::Context>& cr) {
        double w = area->get_allocated_width(), h = area->get_allocated_height();
        auto gradient = Cairo::LinearGradient::create(0, 0, w, h);
        gradient->add_color_stop_rgb(0, 0.10, 0.20, 0.35);
        gradient->add_color_stop_rgb(1, 0.05, 0.35, 0.30);
        cr->set_source(gradient);
        cr->paint();
        cr->set_source_rgba(1, 1, 1, 0.08);
        // Lines are one pixel thick and 40 apart. At 960 by 540 this gives 24 vertical lines (x =
        // 0 to 920) and, in the next loop, 14 horizontal ones (y = 0 to 520).
        for (double x = 0; x < w; x += 40) {
            cr->rectangle(x, 0, 1, h);
        }
        for (double y = 0; y < h; y += 40) {
            cr->rectangle(0, y, w, 1);
        }
        // The whole grid is filled as one path, so a crossing gets the 0.08 white once. Filling
        // inside the loops would paint the crossings twice and leave brighter dots there.
        cr->fill();
        cr->set_source_rgba(1, 1, 1, 0.6);
        cr->select_font_face("Sans", Cairo::FONT_SLANT_NORMAL, Cairo::FONT_WEIGHT_BOLD);
        cr->set_font_size(36);
        cr->move_to(40, 80);
        cr->show_text("GAME");
        return true;
    });
    return area;
}

// Lets the interface run for a fixed time instead of waiting for a condition. It suits fades,
// layout and late redraws, which give the caller nothing to test.
void settle(int ms = 400)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // The limit is 100 ms longer than the wait itself, so the deadline in the condition normally
    // ends the pump and the limit is just a backstop.
    test::pumpUntil([&] { return std::chrono::steady_clock::now() >= until; }, std::chrono::milliseconds(ms + 100));
}

// Owns the window that the screens are drawn in and turns its pixels into PNG files. Call open()
// first: host() and shoot() use the screen host and window it creates. A LayerHost reference taken
// from host() is good until close().
class Gallery {
public:
    explicit Gallery(std::string folder) : folder_(std::move(folder)) {}

    // Returns false when GTK cannot start, which main reports as a missing display. Otherwise it
    // returns once the game is shown and the window has had time to settle.
    bool open()
    {
        if (!test::initGtk()) {
            return false;
        }
        window_ = std::make_unique<Gtk::Window>();
        window_->set_default_size(kWidth, kHeight);
        window_->set_resizable(false);
        overlay_ = Gtk::manage(new Gtk::Overlay);
        overlay_->add(*dummyGame());
        window_->add(*overlay_);
        window_->show_all();
        screens_ = std::make_unique<NBScreenHost>(*overlay_);
        // The layout happens in the event loop, not in show_all(). Waiting for the full 960 pixels
        // keeps the first screen from being put up over an overlay that has no size yet.
        test::pumpUntil([&] { return overlay_->get_allocated_width() == kWidth; });
        settle();
        return true;
    }

    // The screen host was built on the overlay, and the overlay belongs to the window, so the host
    // has to go first. In the other order it would be torn down over a destroyed widget.
    void close()
    {
        screens_.reset();
        window_.reset();
    }

    LayerHost& host() { return screens_->host(); }

    // Saves what the window shows now as name.png in the output folder and prints the path. The
    // caller must already have put its screen up and waited for its data. A false return, for a
    // missing frame or a failed write, has been explained on stderr.
    bool shoot(const std::string& name)
    {
        settle();
        // A loaded machine may not have drawn the screen yet: the shot waits for a frame begun
        // after the screen went up.
        if (!test::WindowPixels::drawn(*window_)) {
            std::fprintf(stderr, "sdk-gallery: %s: the window drew no frame\n", name.c_str());
            return false;
        }
        // The pixels come from the window itself, so the file holds the game and the layers over
        // it together, as a person would see them.
        auto pixbuf = Gdk::Pixbuf::create(window_->get_window(), 0, 0, kWidth, kHeight);
        std::string path = folder_ + "/" + name + ".png";
        try {
            pixbuf->save(path, "png");
        } catch (const Glib::Error& error) {
            std::fprintf(stderr, "sdk-gallery: %s: %s\n", path.c_str(), error.what().c_str());
            return false;
        }
        std::printf("%s\n", path.c_str());
        return true;
    }

private:
    std::string folder_;
    std::unique_ptr<Gtk::Window> window_;
    Gtk::Overlay* overlay_ = nullptr;
    std::unique_ptr<NBScreenHost> screens_;
};

// A presented stack over the game, as the user centre's pages stand.
struct Presented {
    // Sizes the stack to the full window before adding it, so that its pages cover the game. The
    // destructor takes it down again, which lets a row return early without leaving its pages over
    // the next screen.
    explicit Presented(LayerHost& host) : host(host)
    {
        nav.widget().set_size_request(kWidth, kHeight);
        host.add(LayerHost::Layer::Presented, nav.widget());
    }
    // This body runs before the members are destroyed, so the host lets go of the widget while nav
    // still owns a live one.
    ~Presented() { host.remove(nav.widget()); }
    LayerHost& host;
    NavController nav;
};

// The generic pieces on one page: tab strip, measuring label, price text, gradient, a dotted
// loading view with its caption, behind the page's progress card.
std::unique_ptr<Page> piecesPage(std::vector<std::unique_ptr<NBTab>>& tabs, std::unique_ptr<NBProgressDP>& loading,
                                 std::unique_ptr<NBShowLabel>& measured)
{
    // The tab strip, the measuring label and the loading view are objects that own their widgets,
    // and the page holds just the widgets. They are handed back through the parameters, and the
    // caller must keep them for as long as the page is shown.
    auto page = std::make_unique<Page>();
    page->setTitle("组件");
    auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 16));
    column->set_margin_start(30);
    column->set_margin_end(30);
    column->set_margin_top(20);
    auto tab = std::make_unique<NBTab>(1, NBColor::colorWithHexString("#ff8c00"));
    tab->setItems({"全部", "收入", "支出"},
                  {NBColor::colorWithHexString("#ffffff"), NBColor::colorWithHexString("#ff8c00"),
                   NBColor::colorWithHexString("#ff8c00"), NBColor::colorWithHexString("#ffffff")},
                  15, 0);
    tab->widget().set_size_request(360, 34);
    tab->widget().set_halign(Gtk::ALIGN_START);
    column->pack_start(tab->widget(), false, false);
    // Moving the tab into the caller's list leaves its widget where it was, in the column. From
    // here on the local pointer is empty, so the widget has to be configured and packed above this
    // line.
    tabs.push_back(std::move(tab));

    measured = std::make_unique<NBShowLabel>(15);
    measured->setW(360);
    measured->setText("福利中心每天都会更新新的活动，登录即可领取奖励；活动详情以页面说明为准，展开可查看全部内容。");
    column->pack_start(measured->widget(), false, false);

    auto* price = Gtk::manage(new Gtk::Label);
    NBViewStyle::setPriceText(*price, "¥648.00", 26);
    price->set_halign(Gtk::ALIGN_START);
    column->pack_start(*price, false, false);

    auto* gradient = Gtk::manage(new Gtk::Image(NBImages::gradientColorImage(
        {NBColor::colorWithHexString("#ff8c00"), NBColor::colorWithHexString("#ffd54f")}, 1, 360, 24)));
    gradient->set_halign(Gtk::ALIGN_START);
    NBViewStyle::setShadow(*gradient);
    column->pack_start(*gradient, false, false);

    loading = std::make_unique<NBProgressDP>();
    loading->showWithTitle("加载中");
    column->pack_start(loading->widget(), false, false);
    column->show_all();
    page->setContent(*column);
    return page;
}

} // namespace

// Sets up the SDK's surroundings, opens the window, runs the table of screens from top to bottom
// and reports through the exit code: 2 for wrong usage, 1 when the setup or a screen failed, 0
// otherwise. The rows share one window, one server and the SDK's static state, so their order
// matters.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: sdk-gallery OUTPUT_FOLDER\n");
        return 2;
    }
    std::string folder = argv[1];
    // Web pages draw without GL compositing, so that the window's pixels hold them.
    setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
    std::error_code error;
    // The error_code overload reports a failure here instead of throwing. A folder that already
    // exists is no error, so a second run writes into the same place.
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "sdk-gallery: cannot make %s: %s\n", folder.c_str(), error.message().c_str());
        return 1;
    }

    // The SDK's settings point at a stand-in platform server with the screens' scenario.
    test::SdkResources resources;
    // The settings are written before the SDK's shared objects are first used below, so that those
    // objects find the gallery's own values.
    resources.writeNBPlist({{"NORBEL_APPKEY", PlistValue("gallery")},
                            {"NORBEL_GAMEID", PlistValue("1001")},
                            {"NORBEL_APPID", PlistValue("2001")},
                            {"NORBEL_AGENT", PlistValue("agent-7")}});
    // The server runs as a separate Python process and lives as long as this local, past the last
    // screen. Three scenarios are loaded at the start; the user-centre-pages row posts a further
    // one while it runs.
    test::LocalServer server({"python3", test::LocalServer::sourcePath("tools/platformserver/server.py"), "--table",
                              test::kWireTable, "--scenario", "screens", "--scenario", "community", "--scenario",
                              "welfare"});
    // The address is known once the server has been started, so it is exported here and not with
    // the other environment variable above.
    setenv("TOLVAN_PLATFORM_SERVICE_URL", server.url("/").c_str(), 1);
    ShareVale& share = ShareVale::sharedInstance();
    // The rows that need an account find this name and session id in the shared instance. The
    // login row registers another account, which is why a later row sets the name again.
    share.setUserName(std::string("demo"));
    share.setSid(PlistValue("gallery-sid"));

    Gallery gallery(folder);
    if (!gallery.open()) {
        std::fprintf(stderr, "sdk-gallery: no display\n");
        return 1;
    }
    bool ok = true;
    LayerHost& host = gallery.host();

    // One row a screen: its file name and how it is put up (and taken down).
    const std::vector<std::pair<const char*, std::function<bool()>>> screens = {
        {"toast", [&] {
             NBToast::showMessage("登录成功，欢迎回来", host);
             bool shot = gallery.shoot("toast");
             // The toast fades by itself; the next screens are shot without it.
             settle(NBToast::kFadeDelayMs + NBToast::kFadeMs + 300);
             return shot;
         }},
        {"pages", [&] {
             // These three are declared before the stack on purpose. Locals are destroyed in
             // reverse order, so the page that shows their widgets goes first and the objects that
             // own the widgets follow.
             std::vector<std::unique_ptr<NBTab>> tabs;
             std::unique_ptr<NBProgressDP> loading;
             std::unique_ptr<NBShowLabel> measured;
             Presented presented(host);
             auto root = std::make_unique<Page>();
             root->setTitle("用户中心");
             presented.nav.push(std::move(root));
             Page& page = presented.nav.push(piecesPage(tabs, loading, measured));
             bool shot = gallery.shoot("pages");
             page.showHud("正在加载");
             // The new shot stands on the left of && so that it is taken even when an earlier one
             // failed. Written as shot && shoot(...), the first failure would skip the pictures
             // that follow. The other rows use the same order.
             shot = gallery.shoot("page-hud") && shot;
             return shot;
         }},
        {"message-list", [&] {
             Presented presented(host);
             ListDescriptor messages;
             messages.path = "Mynews/listnews";
             messages.shape = ListDescriptor::ReplyShape::EnvelopeTopPaging;
             messages.emptyText = "暂无消息";
             messages.bindings = {{"title", "title"}, {"detail", "content"}, {"time", "time"}};
             auto list = std::make_unique<ListPage>(messages);
             // The reference is taken before the pointer is moved into the stack; after the push,
             // list is empty but the page lives on in the navigation stack.
             ListPage& page = *list;
             page.setTitle("消息中心");
             presented.nav.push(std::move(list));
             page.start();
             // The result is not checked: if no rows arrive in time the shot is still taken, and
             // the picture shows the state the page got stuck in.
             test::pumpUntil([&] { return page.list().rowCount() > 0; });
             bool shot = gallery.shoot("message-list");
             // Paging runs after the shot, so it does not change the picture. It asks for at most
             // three further pages and stops early once the footer carries the no-more-data text.
             for (int i = 0; i < 3 && page.list().footerText() != PagedList::kNoMoreDataTitle; ++i) {
                 // The count is read before the refresh is triggered. Taken afterwards, it could
                 // already include the new rows, and the wait for a larger count would run to its
                 // limit.
                 int before = page.list().rowCount();
                 page.list().list().triggerFooterRefresh();
                 test::pumpUntil([&] { return page.list().rowCount() > before; });
             }
             return shot;
         }},
        {"helper-button", [&] {
             // The login has to be reported before the shared button is fetched and shot. The
             // button then stays up into the next row, which hides it.
             NBScreenHost::loginSucceeded({});
             NBHelperButton* button = NBHelperButton::shared();
             bool shot = gallery.shoot("helper-button-docked");
             button->touchBegan();
             // The drag passes through (860, 200) and lets go at the centre of the window, (480,
             // 270). The second picture is taken after the release and the settling time, so it
             // shows where the button comes to rest.
             button->touchMoved(kWidth - 100, 200);
             button->touchMoved(kWidth / 2.0, kHeight / 2.0);
             button->touchEnded();
             shot = gallery.shoot("helper-button-dragged") && shot;
             return shot;
         }},
        {"user-centre", [&] {
             // As a tap on the floating button does: the button goes while the user centre is up.
             NBHelperButton::hide();
             UserCentreLayer::present(host);
             // The web page may not exist yet on the first polls, hence the null test before its
             // title is read. The title changes when the document has loaded, and web content gets
             // 20 seconds.
             test::pumpUntil([] {
                 auto* web = UserCentreLayer::webPage();
                 return web && web->documentTitle() == "任务";
             }, std::chrono::seconds(20));
             bool shot = gallery.shoot("user-centre");
             UserCentreLayer::dismiss();
             return shot;
         }},
        {"play-time-notice", [&] {
             Gtk::Widget* notice = NBGameOverView::create();
             host.add(LayerHost::Layer::PlayTimeNotice, *notice);
             bool shot = gallery.shoot("play-time-notice");
             host.remove(*notice);
             return shot;
         }},
        {"login", [&] {
             using Step = NBLoginVC::Step;
             // Both values live in the shared settings, so they are set before the login window is
             // loaded instead of relying on what was stored there.
             share.setLoginStyle(2);
             share.setNoticeId(PlistValue());
             NBLoginVC* vc = NBLoginVC::loadAlterLoginVCResultSuccess(nullptr, nullptr);
             // The login moves on when the server's replies arrive, not when the calls below
             // return. This waits for the given step and returns false if it does not come, so a
             // stalled login marks the row as failed.
             auto reach = [&](Step step) { return test::pumpUntil([&] { return vc->step() == step; }); };
             bool shot = gallery.shoot("login-phone");
             // The user agreement the forms link to, in the window's own web page.
             vc->goToWebVc(10);
             // The title is awaited first, so a page that fails to load gives no picture and fails
             // the row. The steps after it still run, because shot is combined last.
             shot = test::pumpUntil([&] { return vc->webView() && vc->webView()->web().documentTitle() == "用户协议"; },
                                    std::chrono::seconds(20)) &&
                    gallery.shoot("login-agreement") && shot;
             vc->closeWebView();
             vc->selectTab(1);
             shot = gallery.shoot("login-password") && shot;
             vc->forgetPwd();
             shot = gallery.shoot("login-reset") && shot;
             vc->closeReset();
             vc->selectTab(2);
             shot = gallery.shoot("login-register") && shot;
             // A new account is not verified: the real-name form comes first.
             vc->doRegisterWithName("gallery01", "secret1");
             shot = reach(Step::ScreenshotQuestion) && shot;
             vc->answerScreenshotQuestion(false);
             shot = reach(Step::RealName) && gallery.shoot("login-real-name") && shot;
             vc->showDetail();
             shot = test::pumpUntil([&] {
                        return vc->webView() && vc->webView()->web().documentTitle() == "防沉迷系统详情";
                    }, std::chrono::seconds(20)) &&
                    gallery.shoot("login-real-name-details") && shot;
             vc->closeWebView();
             vc->closeRealName();
             shot = reach(Step::Notice) && gallery.shoot("login-notice") && shot;
             vc->closeNotice();
             // The head image comes from the reply's address.
             shot = test::pumpUntil([&] { return vc->subAccountCount() > 0; }) && shot;
             // The sub-account count rises with the reply, but the head image is fetched after it.
             // These 600 ms and the 400 ms inside shoot() give the image about a second to arrive.
             settle(600);
             shot = gallery.shoot("login-picker") && shot;
             vc->addSub();
             shot = gallery.shoot("login-picker-add") && shot;
             // The prompt for a new sub-account is dismissed before the login window under it is
             // closed, so that it does not stay up over the next screen.
             vc->prompt()->cancel();
             NBLoginVC::closeCurrent();
             return shot;
         }},
        {"box-download", [&] {
             // What the rebate link opens in the browser without the box app.
             // The web page draws its own bar: the stack's bar hides under it.
             Presented presented(host);
             // push() hands back the page as its base type. The cast holds because the page
             // returned is the one built in this same expression.
             auto& page = static_cast<NBSuWebPage&>(presented.nav.push(std::make_unique<NBSuWebPage>(
                 "下载游戏盒子", server.url("/box/download?ag=agent-7"), NBSuWebPage::Placement::Pushed)));
             return test::pumpUntil([&] { return page.web().documentTitle() == "下载游戏盒子"; },
                                    std::chrono::seconds(20)) &&
                    gallery.shoot("box-download");
         }},
        {"update-prompt", [&] {
             NBUpdateView::show(host, "http://127.0.0.1/update");
             bool shot = gallery.shoot("update-prompt");
             for (Gtk::Widget* layer : host.layers()) {
                 // The prompt was shown without keeping a handle to it, so its layer is found
                 // again by widget name. Renaming the widget would leave the prompt over the later
                 // screens.
                 if (layer->get_name() == "NBUpdateView")
                     host.remove(*layer);
             }
             return shot;
         }},
        {"user-centre-pages", [&] {
             // The user centre's own scenario: an account with a bound phone, ledgers, games,
             // messages.
             std::ifstream file(test::LocalServer::sourcePath("tools/platformserver/scenarios/usercentre.json"));
             std::stringstream scenario;
             scenario << file.rdbuf();
             HttpRequest request{"POST", server.url("/__control/scenario")};
             request.body = scenario.str();
             // A blocking send is fine here, since the server answers from its own process and
             // does not need this thread's event loop. The scenario must be in place before the
             // user centre is presented and asks for its data.
             HttpClient::sendBlocking(request);
             // Its account, not the one the login screens registered.
             share.setUserName(std::string("demo"));
             NBSuTabBarVC::install();
             NBHelperButton::hide();
             UserCentreLayer::present(host);
             // The root is built while the user centre is being presented, so install() has to
             // come before present(). The checked cast confirms that the tab bar is what came up;
             // without it the row has nothing to work on.
             auto* tabs = dynamic_cast<NBSuTabBarVC*>(UserCentreLayer::root());
             if (!tabs) {
                 return false;
             }
             NBSuUserVC& home = *tabs->home();
             NavController& nav = *tabs->navigation(0);
             // The nickname comes with the account data, so seeing it means that the home page
             // shows the scenario's account and not its initial state.
             bool shot = test::pumpUntil([&] { return home.text("nickL") == "星河旅人"; }) &&
                         gallery.shoot("user-centre-home");
             // This account already has a phone bound, so the call brings up the form for
             // releasing it, reached through jieView(). The form for binding one is therefore
             // built by hand below.
             home.showBangView();
             if (!home.jieView())
                 return false;
             shot = gallery.shoot("user-centre-unbind") && shot;
             home.jieView()->doClose();
             {
                 // The form lives in its own block, so it is closed and destroyed before the next
                 // form opens over the same home page.
                 NBSuBangView bind(home);
                 bind.show();
                 shot = gallery.shoot("user-centre-bind") && shot;
                 bind.doClose();
             }
             home.goToRz();
             shot = gallery.shoot("user-centre-real-name") && shot;
             // The anti-addiction details, inside the form.
             home.goToDetailWebVc();
             shot = test::pumpUntil([&] {
                        return home.webView() && home.webView()->web().documentTitle() == "防沉迷系统详情";
                    }, std::chrono::seconds(20)) &&
                    gallery.shoot("user-centre-real-name-details") && shot;
             // Going back from the details page closes the web view, and that takes a moment. The
             // wait lets the view disappear before the form around it is closed.
             if (home.webView())
                 home.webView()->web().goBack();
             test::pumpUntil([&] { return home.webView() == nullptr; });
             home.rzView()->doClose();
             home.showForgetView();
             shot = gallery.shoot("user-centre-reset") && shot;
             home.forgetView()->doClose();
             // Each pushed page once its first rows are in.
             auto pushed = [&](const char* name, std::function<void()> open, std::function<bool()> ready) {
                 open();
                 bool ok = test::pumpUntil(ready) && gallery.shoot(name);
                 nav.pop();
                 settle();
                 return ok;
             };
             shot = pushed("user-centre-ledger", [&] { home.goToBillVc(); },
                           [&] { return static_cast<NBSuBillVC*>(nav.top())->list().rowCount() > 0; }) && shot;
             shot = pushed("user-centre-reservations", [&] { home.goToOtherVC(13); },
                           [&] { return static_cast<NBSuOrderVC*>(nav.top())->list().rowCount() > 0; }) && shot;
             shot = pushed("user-centre-my-reservations",
                           [&] {
                               home.goToOtherVC(13);
                               // The first page gets time to open before the second is requested
                               // from it. Both are read as NBSuOrderVC, so the ready test below
                               // applies to whichever is on top, the second one by then.
                               settle();
                               static_cast<NBSuOrderVC*>(nav.top())->goToMyOrderVc();
                           },
                           [&] { return static_cast<NBSuOrderVC*>(nav.top())->list().rowCount() > 0; }) && shot;
             // Two pages were pushed for this picture and the helper popped one, so the
             // reservations page underneath is removed here.
             nav.pop();
             settle();
             shot = pushed("user-centre-messages", [&] { home.goToOtherVC(11); },
                           [&] { return static_cast<NBUserMsgVC*>(nav.top())->list().rowCount() > 0; }) && shot;
             // This page does not go through the helper, because its prompt has to be opened, shot
             // and cancelled before the page is popped.
             home.goToSubNameVC();
             auto* subs = static_cast<NBSuSubNameVC*>(nav.top());
             shot = test::pumpUntil([&] { return !subs->dataSource().empty(); }) &&
                    gallery.shoot("user-centre-sub-accounts") && shot;
             subs->addSubName();
             shot = gallery.shoot("user-centre-sub-add") && shot;
             subs->prompt().cancel();
             nav.pop();
             settle();
             UserCentreLayer::dismiss();
             // The root factory is static and would outlive this row. It is emptied once the user
             // centre is down, so that the tab bar does not carry over to a later presentation.
             UserCentreLayer::setRootFactory({});
             return shot;
         }},
        {"pay-result", [&] {
             // The result view on a dimmed cover over the game, as the checkout shows it.
             bool shot = true;
             const std::pair<const char*, std::optional<NBPayError>> results[] = {
                 {"充值成功", std::nullopt}, {"充值失败", NBPayError{"支付失败", 4000, "余额不足"}}};
             for (const auto& [status, error] : results) {
                 // A fresh view for each result, on the stack. The cover is built anew as well, so
                 // nothing of the success picture is left in the failure one.
                 NBPayNoticeView notice;
                 notice.setStatusText(status);
                 notice.setPayStatus(status);
                 notice.setPayError(error);
                 Gtk::EventBox* cover = InputCover::create("nb-cover");
                 notice.widget().set_halign(Gtk::ALIGN_CENTER);
                 notice.widget().set_valign(Gtk::ALIGN_CENTER);
                 cover->add(notice.widget());
                 cover->show_all();
                 host.add(LayerHost::Layer::Presented, *cover);
                 // The presence of an error picks the file name: the first entry holds nullopt and
                 // gives pay-result-success, the second holds code 4000 and gives
                 // pay-result-failure.
                 shot = gallery.shoot(error ? "pay-result-failure" : "pay-result-success") && shot;
                 // The view's widget belongs to notice, which ends with this pass of the loop. It
                 // is taken out of the cover first, so that removing the cover does not take the
                 // widget along.
                 cover->remove();
                 host.remove(*cover);
             }
             return shot;
         }},
        {"web-pay", [&] {
             std::string url;
             NBPayRequests::doBuyPtbByWxWithMoney(
                 "30", [&](const NotifyServer& order) { url = NBValue::textValue(order.url); }, nullptr);
             // The order's address arrives through the callback once the server has replied.
             // Without one there is no page to open, so the row fails before putting anything up.
             if (!test::pumpUntil([&] { return !url.empty(); }))
                 return false;
             Presented presented(host);
             auto root = std::make_unique<Page>();
             root->setTitle("平台币充值");
             presented.nav.push(std::move(root));
             auto owned = std::make_unique<NBWebPayVC>();
             NBWebPayVC& web = *owned;
             // The address, the payment flag and the title are set while the page is still off the
             // stack, so it has them when it is pushed.
             web.setUrl(url);
             web.setIsGFWXH5(true);
             web.setTitle(NBSuPtbVC::kWeChatTitle);
             presented.nav.push(std::move(owned));
             // A load that does not finish within 20 seconds does not stop the row; the picture
             // then shows how far the page got.
             test::pumpUntil([&] { return web.webView().loadState() == WebPane::LoadState::Finished; },
                             std::chrono::seconds(20));
             return gallery.shoot("web-pay");
         }},
        {"coin-top-up", [&] {
             Presented presented(host);
             auto owned = std::make_unique<NBSuPtbVC>();
             NBSuPtbVC& page = *owned;
             // The page starts from a balance of 0, which differs from the 128.5 awaited below.
             // Seeing 128.5 therefore means that the service's reply has reached the label, not
             // that the initial value is still there.
             page.setDataDic(PlistValue(PlistValue::Dict{{"avatar", PlistValue("")}, {"money", PlistValue("0")}}));
             presented.nav.push(std::move(owned));
             // The balance the service gives the account, the one its home shows.
             test::pumpUntil([&] { return page.balanceText() == "128.5"; });
             return gallery.shoot("coin-top-up");
         }},
        {"community", [&] {
             // The guides tab as the user centre shows it, then its comments, a comment's
             // replies, and the input bar open with its sticker keyboard.
             Presented presented(host);
             auto& guides = static_cast<NBSuStrategyVC&>(presented.nav.push(std::make_unique<NBSuStrategyVC>()));
             test::pumpUntil([&] { return guides.guides().list().rowCount() > 0; });
             bool shot = gallery.shoot("guides");
             guides.doBtnClick(NBSuStrategyVC::kComments);
             test::pumpUntil([&] { return guides.comments().list().rowCount() > 0; });
             shot = gallery.shoot("comments") && shot;
             // The third most liked comment is the one with replies.
             guides.comments().openReplies(2);
             // The cast gives null if no replies page was opened. The row then counts as failed
             // but still shoots what is on screen, and the input bar steps are skipped.
             auto* replies = dynamic_cast<NBPingTwoVC*>(presented.nav.top());
             shot = replies && test::pumpUntil([&] { return replies->list().rowCount() > 0; }) && shot;
             shot = gallery.shoot("replies") && shot;
             if (replies) {
                 NBInputView& bar = replies->inputView();
                 // The keyboard is opened first, then text and two stickers are entered so that
                 // the picture shows mixed content. Nothing is sent; the bar gives up the focus
                 // before the stack goes away.
                 bar.toggleKeyboardDidClick();
                 bar.textView().get_buffer()->insert_at_cursor("说得好");
                 bar.clickStickerKey(10);
                 bar.clickStickerKey(21);
                 shot = gallery.shoot("input-bar-emoji") && shot;
                 bar.resignFirstResponder();
             }
             return shot;
         }},
        {"welfare", [&] {
             Presented presented(host);
             auto& welfare = static_cast<NBSuWelfareVC&>(presented.nav.push(std::make_unique<NBSuWelfareVC>()));
             test::pumpUntil([&] { return !welfare.welfarePage()->vipRows().empty(); });
             bool shot = gallery.shoot("welfare");
             welfare.doBtnClick(NBSuWelfareVC::Activities);
             test::pumpUntil([&] { return welfare.activityPage()->list().rowCount() > 0; });
             shot = gallery.shoot("welfare-activities") && shot;
             welfare.doBtnClick(NBSuWelfareVC::Gifts);
             test::pumpUntil([&] { return !welfare.giftPage()->packs().empty(); });
             // The first pack claimed, so that both kinds of row show.
             welfare.giftPage()->pressButton(0);
             // The list is fetched again on each poll, so a reply that replaces it is noticed. The
             // size test guards the index and also asks for a second pack, so that the claimed one
             // has a neighbour to compare with.
             test::pumpUntil([&] {
                 auto& packs = welfare.giftPage()->packs();
                 return packs.size() > 1 && NBValue::boolValue(NBValue::get(packs[0], "status"));
             });
             shot = gallery.shoot("welfare-gifts") && shot;
             // The claim's toast fades before the next shots.
             settle(NBToast::kFadeDelayMs + NBToast::kFadeMs + 300);
             welfare.doBtnClick(NBSuWelfareVC::Servers);
             test::pumpUntil([&] { return welfare.serverPage()->list().rowCount() > 0; });
             shot = gallery.shoot("welfare-servers") && shot;
             return shot;
         }},
        {"coupons", [&] {
             Presented presented(host);
             // An empty page forms the bottom of the stack, so the coupon page stands on top of
             // another page, as a pushed page does.
             presented.nav.push(std::make_unique<Page>());
             auto& coupons = static_cast<NBSuCouponVC&>(presented.nav.push(std::make_unique<NBSuCouponVC>()));
             test::pumpUntil([&] { return coupons.list().rowCount() > 0; });
             bool shot = gallery.shoot("coupons");
             coupons.goToMyCouponVC();
             auto& mine = static_cast<NBSuMyCouponVC&>(*presented.nav.top());
             test::pumpUntil([&] { return mine.list().rowCount() > 0; });
             shot = gallery.shoot("my-coupons") && shot;
             return shot;
         }},
        {"checkout", [&] {
             // The checkout on each pay way (the subsidy on where the way allows it), then its
             // voucher chooser, for an account logged in (the screens before may log out).
             NBAccountSession::loggedIn();
             NBPayVC::loadToPayVCWithroleid("role-1", "s-1", "12.5", "", "648元宝", "元宝礼包", nullptr, nullptr);
             NBPayVC* vc = NBPayVC::current();
             // Both conditions are needed: the pay ways must have arrived, and one must be
             // selected (an index of 0 or more). Without them the rows looked up below would be
             // missing and the row gives up.
             if (!vc || !test::pumpUntil([&] { return vc->hasPayWayReply() && vc->selectedIndex() >= 0; }))
                 return false;
             settle(300);
             // Ways are looked up by code because their row positions come from the reply. For
             // code 10 it walks the rows until codeAt(i) is 10 and selects that i. If the code is
             // not offered, the previous selection stays and the next shot shows it.
             auto select = [&](unsigned code) {
                 for (size_t i = 0; i < vc->rowCount(); ++i) {
                     if (vc->codeAt(i) == code)
                         vc->selectRow(i);
                 }
             };
             bool shot = true;
             const std::pair<unsigned, const char*> ways[] = {
                 {1, "checkout-coins"}, {10, "checkout-stars"}, {5, "checkout-app"}, {6, "checkout-wechat"}};
             for (const auto& [code, name] : ways) {
                 select(code);
                 shot = gallery.shoot(name) && shot;
             }
             vc->doBillionBtnClick();
             select(4);
             shot = gallery.shoot("checkout-voucher") && shot;
             vc->goToCoupons();
             // The wait is for the reply, not for rows, so an account with no vouchers also passes
             // and the picture shows the empty chooser.
             shot = test::pumpUntil([&] { return vc->coupons() && vc->coupons()->hasReply(); }) && shot;
             shot = gallery.shoot("checkout-coupons") && shot;
             NBPayVC::closeCurrent();
             return shot;
         }},
    };
    // A failed screen is reported and the run goes on, so one pass yields as many pictures as it
    // can; the failure shows in the exit code. The name in the table appears only in this message,
    // while the files are named by the shoot() calls.
    for (const auto& [name, show] : screens) {
        if (!show()) {
            std::fprintf(stderr, "sdk-gallery: %s failed\n", name);
            ok = false;
        }
        settle(100);
    }
    // The window is closed here, while the server and the settings still exist. From this point
    // the host reference used by the rows is no longer valid.
    gallery.close();
    return ok ? 0 : 1;
}
