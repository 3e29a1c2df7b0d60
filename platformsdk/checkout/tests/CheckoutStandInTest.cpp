// The checkout and its voucher chooser against the stand-in platform server under Xvfb: the
// amount due each pay way shows and the keys the service receives for it, the pay-way
// reply's refusals, the subsidy switch against coupons, the chooser's rows and its request,
// each pay way's road to the result view and on to the game's callbacks, the free order,
// and the result polling counted at the server.

#include "platformsdk/checkout/NBCheckoutOrder.h"
#include "platformsdk/checkout/NBCouponsVC.h"
#include "platformsdk/checkout/NBPayClient.h"
#include "platformsdk/checkout/NBPayNoticeView.h"
#include "platformsdk/checkout/NBPayPlug.h"
#include "platformsdk/checkout/NBPayPolling.h"
#include "platformsdk/checkout/NBPayVC.h"
#include "platformsdk/checkout/NBWebPayVC.h"
#include "platformsdk/checkout/WebPane.h"
#include "platformsdk/core/EncodedRequestChannel.h"
#include "platformsdk/core/NBJson.h"
#include "platformsdk/core/NBParameters.h"
#include "platformsdk/core/NBPayRequests.h"
#include "platformsdk/core/NBValue.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/ui/NBAccountSession.h"
#include "platformsdk/ui/NBHelperButton.h"
#include "platformsdk/ui/NBScreenHost.h"
#include "platformsdk/ui/NavController.h"
#include "platformsdk/ui/NBUrlOpener.h"
#include "platformsdk/ui/NorbSDK.h"
#include "app/tests/support/PlayerHands.h"
#include "platformsdk/ui/tests/support/Pointer.h"
#include "platformsdk/ui/tests/support/ShownWidgets.h"
#include "platformsdk/ui/tests/support/StandInFixture.h"
#include "platformsdk/ui/tests/support/WindowPixels.h"
#include "tools/testing/GtkTesting.h"

#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/container.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/listbox.h>
#include <gtkmm/listboxrow.h>
#include <gtkmm/revealer.h>
#include <gtkmm/scrollbar.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinner.h>
#include <gtkmm/window.h>

#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace tolvan;

namespace {

// The pay-way reply with the discounts and subsidy of one case.
std::string payWaysReply(const char* discount, bool billion = false, const char* bDiscount = "0.8",
                         bool coupon = false, const char* data = nullptr)
{
    std::ostringstream json;
    json << R"({"code": 1, "msg": "", "zuv": "1280", "djq": 35.5, "starcoin": "12.3",)"
         << R"( "discount": )" << discount << R"(, "billion": )" << (billion ? "true" : "false")
         << R"(, "b_discount": ")" << bDiscount << R"(", "coupon": )" << (coupon ? "true" : "false") << R"(, "data": )"
         << (data ? data
                  : R"([{"z": 1, "b": "平台币", "c": "1"}, {"z": 4, "b": "代金券", "c": "0"},)"
                    R"( {"z": 10, "b": "星币", "c": "1"}, {"z": 5, "b": "支付宝", "c": "1"}])")
         << "}";
    return json.str();
}

// The scenario serving that reply.
std::string payWays(const char* discount, bool billion = false, const char* bDiscount = "0.8", bool coupon = false,
                    const char* data = nullptr)
{
    return R"({"checkout": {"payways": )" + payWaysReply(discount, billion, bDiscount, coupon, data) + "}}";
}

class CheckoutStandInTest : public test::StandInFixture {
protected:
    void SetUp() override
    {
        if (!openWindow(480, 720))
            GTEST_SKIP() << "no display";
        std::ifstream file(test::LocalServer::sourcePath("tools/platformserver/scenarios/checkout.json"));
        std::stringstream scenario;
        scenario << file.rdbuf();
        control("scenario", scenario.str());
        ShareVale& share = ShareVale::sharedInstance();
        share.setUserName(std::string("player"));
        share.setXiaohao_id(PlistValue());
        NBPayPolling::setInterval(std::chrono::milliseconds(20));
        NBPayVC::install();
    }

    void TearDown() override
    {
        NBPayClient::defaultService().closeCashier();
        NBPayPlug::sharedInstance().doPay(nullptr);
        NBPayVC::closeCurrent();
        NBHelperButton::destroyShared();
        NorbSDK::setCheckout(nullptr);
        NBPayPolling::setInterval(NBPayPolling::kInterval);
    }

    // Opens the checkout and waits for its pay ways (and the first one applied).
    NBPayVC* open(const std::string& money)
    {
        successes.clear();
        failures.clear();
        bool opened = NBPayVC::loadToPayVCWithroleid(
            "role-9", "server-3", money, "cp-ext", "元宝", "60元宝",
            [this](const std::string& message, const std::string& amount) { successes.push_back({message, "", amount}); },
            [this](const std::string& message, const std::string& code, const std::string& amount) {
                failures.push_back({message, code, amount});
            });
        NBPayVC* vc = NBPayVC::current();
        if (!opened || !vc)
            return nullptr;
        test::pumpUntil([&] { return vc->hasPayWayReply() && (vc->rowCount() == 0 || vc->selectedIndex() >= 0); });
        test::pumpUntil([] { return false; }, std::chrono::milliseconds(30));
        return vc;
    }

    void selectCode(NBPayVC& vc, unsigned code)
    {
        for (size_t i = 0; i < vc.rowCount(); ++i) {
            if (vc.codeAt(i) == code) {
                vc.selectRow(i);
                return;
            }
        }
        ADD_FAILURE() << "no pay way " << code;
    }

    // Opens the voucher chooser and takes the coupon with that id.
    void takeCoupon(NBPayVC& vc, const std::string& cid)
    {
        vc.goToCoupons();
        ASSERT_TRUE(vc.coupons());
        ASSERT_TRUE(test::pumpUntil([&] { return vc.coupons()->hasReply(); }));
        NBCouponsVC& chooser = *vc.coupons();
        for (size_t i = 0; i < chooser.rowCount(); ++i) {
            if (chooser.cell(i).model().cid == cid) {
                chooser.cell(i).btnClick();
                ASSERT_TRUE(test::pumpUntil([&] { return !vc.coupons(); }));
                return;
            }
        }
        FAIL() << "no coupon " << cid;
    }

    // Pays an order of `vc` at the stand-in cashier by app payment; the service has not
    // recorded the payment for its first `unconfirmed` answers about it. With `lateMs`, each
    // of those answers and the confirmation after them come that late.
    void payAtCashier(NBPayVC& vc, int unconfirmed, int lateMs = 0)
    {
        selectCode(vc, 5);
        vc.doPay();
        NBPayClient& client = NBPayClient::defaultService();
        ASSERT_TRUE(test::pumpUntil([&] {
            return client.cashierPane() && client.cashierPane()->loadState() == WebPane::LoadState::Finished;
        }));
        const std::string delay = R"(, "delay_ms": )" + std::to_string(lateMs);
        for (int i = 0; i < unconfirmed; ++i)
            control("script", R"({"path": "Pay/getUserSuccess", "reply": {"json": {"z": 0})" + delay + "}}");
        if (lateMs)
            control("script", R"({"path": "Pay/getUserSuccess", "reply": {"json": {"z": 1})" + delay + "}}");
        client.cashierPane()->runJavaScript("document.getElementById('pay').click()");
    }

    // A stand-in platform server of the test's own, to stop and start again; 0 picks a port.
    static std::unique_ptr<test::LocalServer> ownServer(int port = 0)
    {
        std::vector<std::string> command{"python3", test::LocalServer::sourcePath("tools/platformserver/server.py"),
                                         "--table", test::kWireTable, "--port", std::to_string(port)};
        return std::make_unique<test::LocalServer>(command);
    }

    static void controlOf(const test::LocalServer& own, const std::string& name, const std::string& body = {})
    {
        HttpRequest request{"POST", own.url("/__control/" + name)};
        request.body = body;
        HttpClient::sendBlocking(request);
    }

    static size_t requestsOf(const test::LocalServer& own, const std::string& path)
    {
        PlistValue all = NBJson::parse(HttpClient::sendBlocking({"GET", own.url("/__control/requests")}).body);
        size_t count = 0;
        for (const PlistValue& r : all.array() ? *all.array() : PlistValue::Array())
            count += r.find("path") && r.find("path")->toString() == path;
        return count;
    }

    // The checkout's service is `own` from now on, with the checkout's data and these pay ways.
    static void serveCheckoutFrom(const test::LocalServer& own, const std::string& ways)
    {
        setenv("TOLVAN_PLATFORM_SERVICE_URL", own.url("/").c_str(), 1);
        std::ifstream file(test::LocalServer::sourcePath("tools/platformserver/scenarios/checkout.json"));
        std::stringstream scenario;
        scenario << file.rdbuf();
        controlOf(own, "scenario", scenario.str());
        controlOf(own, "scenario", ways);
    }

    // The button with that face once it is in sight (a slow machine draws a new screen some
    // frames late); null when it never comes.
    Gtk::Widget* shownButton(const std::string& face) const
    {
        Gtk::Widget* button = nullptr;
        test::pumpUntil([&] { return (button = test::shownButton(*window.overlay, face)) != nullptr; });
        return button;
    }

    // A turning indicator in sight on the top window.
    bool indicatorShown() const
    {
        return test::findShown(*window.overlay, [](Gtk::Widget& w) {
                   auto* spinner = dynamic_cast<Gtk::Spinner*>(&w);
                   return spinner && spinner->property_active().get_value();
               }) != nullptr;
    }

    // Makes the window the active one before a page that watches it opens: with the pointer in
    // it, a later click is no return from another application.
    void activateWindow(test::Pointer& pointer)
    {
        auto* top = dynamic_cast<Gtk::Window*>(window.overlay->get_toplevel());
        pointer.moveTo(5, 5);
        test::pumpUntil([&] { return top->is_active(); }, std::chrono::seconds(2));
        test::pumpUntil([] { return false; }, std::chrono::milliseconds(100));
    }

    struct Outcome {
        std::string message, code, money;
    };
    // The game's purchase of 120元宝 for 12, what it hears going into `heard`: whether a checkout
    // opened.
    bool buyTwelveInto(std::vector<Outcome>& heard)
    {
        return NBPayVC::loadToPayVCWithroleid(
            "role-9", "server-3", "12", "cp-ext", "元宝", "120元宝",
            [&heard](const std::string& message, const std::string& amount) { heard.push_back({message, "", amount}); },
            [&heard](const std::string& message, const std::string& code, const std::string& amount) {
                heard.push_back({message, code, amount});
            });
    }
    // The one outcome the game heard: a success with `status`, or with a failure code, that
    // failure.
    void expectOneOutcome(const char* status, const char* failureCode, const char* money) const
    {
        const std::vector<Outcome>& heard = *failureCode ? failures : successes;
        EXPECT_TRUE((*failureCode ? successes : failures).empty());
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0].message, status);
        EXPECT_EQ(heard[0].code, failureCode);
        EXPECT_EQ(heard[0].money, money);
    }
    std::vector<Outcome> successes;
    std::vector<Outcome> failures;

    // Returns once the service has answered a question asked now through the SDK's channel:
    // by then whatever an earlier answer set off on the main queue has run, so a second answer
    // to an order would have come. (The caller checks that nothing else is out that could
    // bring one.)
    static void serviceRoundTrip()
    {
        auto answered = std::make_shared<bool>(false);
        EncodedRequestChannel::sharedInstance().PostCouponURL(
            NBCouponsVC::kPath, NBParameters(), [answered](const PlistValue&) { *answered = true; },
            [answered](const NBRequestError&) { *answered = true; });
        ASSERT_TRUE(test::pumpUntil([&] { return *answered; }));
    }

    // The checkouts on the window: each stands in a sliding layer of its own until it has gone.
    std::vector<Gtk::Widget*> checkoutLayers() const
    {
        std::vector<Gtk::Widget*> layers;
        for (Gtk::Widget* layer : window.host->layers())
            if (dynamic_cast<Gtk::Revealer*>(layer))
                layers.push_back(layer);
        return layers;
    }
};

// Money, discount, subsidy, coupon and pay way against the amount due on the page and the
// keys the service receives with the order.
TEST_F(CheckoutStandInTest, AmountDueAndOrderKeysFollowEveryChoice)
{
    struct Case {
        const char* money;
        const char* discount;
        bool billion;
        const char* coupon;
        unsigned code;
        const char* path;
        const char* struck;
        const char* due;
        // Keys of the order: amount, due, discount, subsidy, coupon ("" when absent).
        const char* p;
        const char* b;
        const char* xx;
        const char* sb;
        const char* cid;
    };
    const Case cases[] = {
        // Decimal arithmetic: 10 × 0.95 is 9.5, charged as 10 whole yuan from the voucher balance.
        {"10", "0.95", false, nullptr, 4, "TtbpayBillion/djqpay", "10元", "10元", "10", "10", "0.95", "0", ""},
        // Rounded down to the cent (9.891 → 9.89), then up to whole coins.
        {"10.99", "0.9", false, nullptr, 1, "TtbpayBillion/ttbnew", "110平台币", "99平台币", "110", "99", "0.90", "0", ""},
        {"6", "1", false, nullptr, 1, "TtbpayBillion/ttbnew", "60平台币", "60平台币", "60", "60", "1.00", "0", ""},
        {"0.01", "1", false, nullptr, 1, "TtbpayBillion/ttbnew", "0平台币", "1平台币", "1", "1", "1.00", "0", ""},
        // A coupon of 2 on 12.5, then 0.95: 9.975 → 9.97, 10 whole star-coin yuan.
        {"12.5", "0.95", false, "71", 10, "TtbpayBillion/starcoinpay", "12.5元", "10元", "12.5", "10", "0.95", "0", "71"},
        // The subsidy on at once (the first way allows it): 6 × 0.8 = 4.8 yuan, 48 coins.
        {"6", "0.95", true, nullptr, 1, "TtbpayBillion/ttbnew", "60平台币", "48平台币", "60", "48", "0.80", "1", ""},
        // A coupon worth more than the order leaves nothing to pay.
        {"10", "0.95", false, "73", 4, "TtbpayBillion/djqpay", "10元", "0元", "10", "0", "0.95", "0", "73"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.money) + " way " + std::to_string(c.code));
        control("scenario", payWays(c.discount, c.billion, "0.8", true));
        size_t before = received(c.path).size();
        NBPayVC* vc = open(c.money);
        ASSERT_TRUE(vc);
        EXPECT_EQ(vc->isBillionSelected(), c.billion);
        selectCode(*vc, c.code);
        if (c.coupon)
            takeCoupon(*vc, c.coupon);
        EXPECT_EQ(vc->moneyText(), c.struck);
        EXPECT_EQ(vc->realMoneyText(), c.due);
        vc->doPay();
        EXPECT_FALSE(vc->isPayEnabled());
        ASSERT_TRUE(test::pumpUntil([&] { return received(c.path).size() == before + 1; }));
        auto order = received(c.path).back();
        EXPECT_EQ(order["p"], c.p);
        EXPECT_EQ(order["b"], c.b);
        EXPECT_EQ(order["xx"], c.xx);
        EXPECT_EQ(order["sb"], c.sb);
        EXPECT_EQ(order.count("cid") ? order["cid"] : "", c.cid);
        EXPECT_EQ(order["x"], "role-9");
        EXPECT_EQ(order["h"], "server-3");
        // A balance the service settles: success with the order's amount, the page closes.
        ASSERT_TRUE(test::pumpUntil([&] { return !successes.empty() && !NBPayVC::current(); }));
        EXPECT_EQ(successes[0].money, c.money);
        EXPECT_TRUE(failures.empty());
        EXPECT_FALSE(NBCheckoutOrder::current().couponId);
    }
}

// In a 960x540 window the list is taller than the room above the amount footer: the player
// can see that it goes on, and the chosen way scrolls into view above the footer.
TEST_F(CheckoutStandInTest, ChosenPayWayScrollsIntoViewAboveTheFooterInAShortWindow)
{
    test::HostWindow shortWindow;
    ASSERT_TRUE(shortWindow.open(960, 540));
    LayerHost::setCurrent(shortWindow.host.get());
    NBPayVC* vc = open("10");
    ASSERT_TRUE(vc);
    ASSERT_GE(vc->rowCount(), 5u);
    test::pumpUntil([] { return false; }, std::chrono::milliseconds(400));
    Gtk::Widget* footer = test::findShown(*shortWindow.overlay, [](Gtk::Widget& w) {
        return w.get_style_context()->has_class("nb-pay-bottom");
    });
    ASSERT_NE(footer, nullptr);
    int footerX = 0;
    int footerTop = 0;
    ASSERT_TRUE(footer->translate_coordinates(*footer->get_toplevel(), 0, 0, footerX, footerTop));

    // More rows than room: the scroll bar stands beside the rows, in room of its own, before
    // any scrolling (a row cut by the bottom edge may show nothing but its blank margin).
    Gtk::Widget* list = test::shownWithClass(*shortWindow.overlay, "nb-pay-list");
    ASSERT_NE(list, nullptr);
    Gtk::Widget* listView = list->get_parent();
    auto* scroll = dynamic_cast<Gtk::ScrolledWindow*>(listView->get_parent());
    ASSERT_NE(scroll, nullptr);
    ASSERT_GT(list->get_allocated_height(), listView->get_allocated_height());
    EXPECT_TRUE(scroll->get_vscrollbar()->get_mapped());
    EXPECT_LT(listView->get_allocated_width(), scroll->get_allocated_width());

    for (size_t row : {vc->rowCount() - 1, size_t(0)}) {
        vc->selectRow(row);
        Gtk::Widget* cell = nullptr;
        Gtk::Widget* viewport = nullptr;
        int top = 0;
        int viewTop = 0;
        // Where the chosen row and the view stand now.
        auto measure = [&] {
            cell = test::findShown(*shortWindow.overlay, [](Gtk::Widget& w) {
                auto* r = dynamic_cast<Gtk::ListBoxRow*>(&w);
                return r && r->is_selected();
            });
            int x = 0;
            viewport = cell ? cell->get_parent()->get_parent() : nullptr;
            return cell && cell->translate_coordinates(*cell->get_toplevel(), 0, 0, x, top) &&
                   viewport->translate_coordinates(*cell->get_toplevel(), 0, 0, x, viewTop);
        };
        // The scroll takes what frames it takes: measured once the row has come into view.
        test::pumpUntil([&] {
            return measure() && top >= viewTop && top + cell->get_allocated_height() <= footerTop;
        });
        ASSERT_TRUE(measure()) << row;
        EXPECT_GE(top, viewTop) << row;
        EXPECT_LE(top + cell->get_allocated_height(), footerTop) << row;
        EXPECT_LE(top + cell->get_allocated_height(), viewTop + viewport->get_allocated_height()) << row;
    }
    // Nothing of the SDK may outlive the short window it stands on.
    NBPayVC::closeCurrent();
    test::pumpUntil([] { return false; }, std::chrono::milliseconds(50));
    NBHelperButton::destroyShared();
    LayerHost::setCurrent(window.host.get());
}

TEST_F(CheckoutStandInTest, PageShowsDiscountsBalancesAndIcons)
{
    control("scenario", payWays("0.95", true, "0.75", true));
    NBPayVC* vc = open("10");
    ASSERT_TRUE(vc);
    EXPECT_EQ(vc->productNameText(), "元宝");
    EXPECT_TRUE(vc->isBillionShown());
    EXPECT_EQ(vc->billionShowText(), "优惠25%");
    EXPECT_EQ(vc->discountText(), "（7.5折）");
    ASSERT_EQ(vc->rowCount(), 4u);
    EXPECT_EQ(vc->cell(0).balance(), "（余额:1280平台币）");
    EXPECT_EQ(vc->cell(1).balance(), "（余额:36元）");
    EXPECT_EQ(vc->cell(2).balance(), "（余额:12元）");
    EXPECT_EQ(vc->cell(3).balance(), "");
    EXPECT_TRUE(vc->cell(0).isSelected());
    EXPECT_FALSE(vc->cell(1).isSelected());

    // Off again: the platform's own discount.
    vc->doBillionBtnClick();
    EXPECT_FALSE(vc->isBillionSelected());
    EXPECT_EQ(vc->discountText(), "（9.5折）");
    EXPECT_EQ(vc->realMoneyText(), "95平台币");
    selectCode(*vc, 5);
    EXPECT_EQ(vc->realMoneyText(), "9.5元");

    // A new order while this one is open takes its place with its own amount.
    NBPayVC* next = open("20");
    ASSERT_TRUE(next);
    EXPECT_EQ(next->realMoneyText(), "150平台币");
    EXPECT_EQ(NBCheckoutOrder::current().afterCouponMoney, "20");
}

TEST_F(CheckoutStandInTest, SubsidyAgainstCouponsAndWaysWithoutIt)
{
    // Coupons barred with the subsidy; the first way allows the subsidy, so it is on at once.
    control("scenario", payWays("0.95", true, "0.8", false));
    NBPayVC* vc = open("10");
    ASSERT_TRUE(vc);
    ASSERT_TRUE(vc->isBillionSelected());
    EXPECT_EQ(vc->couponTitle(), "不可使用");
    vc->goToCoupons();
    EXPECT_FALSE(vc->coupons());
    EXPECT_TRUE(toasted("百亿补贴不支持抵扣券"));

    // Off: coupons again; a coupon chosen, then the subsidy on drops it.
    vc->doBillionBtnClick();
    EXPECT_EQ(vc->couponTitle(), "选择抵扣券");
    takeCoupon(*vc, "71");
    EXPECT_EQ(vc->couponTitle(), "满6减2");
    EXPECT_EQ(NBCheckoutOrder::current().couponId, "71");
    EXPECT_EQ(vc->realMoneyText(), "76平台币"); // (10 - 2) × 0.95 = 7.6
    vc->doBillionBtnClick();
    EXPECT_EQ(vc->couponTitle(), "不可使用");
    EXPECT_FALSE(NBCheckoutOrder::current().couponId);
    EXPECT_EQ(vc->realMoneyText(), "80平台币");

    // A way without the subsidy switches it off with a word; the button refuses it there.
    selectCode(*vc, 4);
    EXPECT_FALSE(vc->isBillionSelected());
    EXPECT_TRUE(toasted("该支付不支持百亿补贴"));
    vc->doBillionBtnClick();
    EXPECT_FALSE(vc->isBillionSelected());
    EXPECT_TRUE(toasted("当前支付不支持百亿补贴"));

    // A first way without the subsidy: the page opens with it off and says so.
    NBPayVC::closeCurrent();
    control("scenario", payWays("0.95", true, "0.8", false, R"([{"z": 4, "b": "代金券", "c": "0"}])"));
    vc = open("10");
    ASSERT_TRUE(vc);
    test::pumpUntil([&] { return toasted("当前支付不支持百亿补贴"); });
    EXPECT_FALSE(vc->isBillionSelected());
}

TEST_F(CheckoutStandInTest, PayWayRepliesThatGiveNothingToPayWith)
{
    struct Case {
        const char* name;
        std::string scenario;
        const char* toast;
        // The page says the ways could not be had, and offers to ask again.
        bool failureShown;
    };
    const Case cases[] = {
        {"refused", R"({"checkout": {"payways": {"code": 0, "msg": "<b>维护中</b>"}}})", "<b>维护中</b>", true},
        {"no list", R"({"checkout": {"payways": {"code": 1, "data": {"z": 1}}}})", "数据格式错误", true},
        // The service has no way for this order: nothing failed.
        {"empty list", payWays("1", false, "0.8", false, "[]"), nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        control("scenario", c.scenario);
        NBPayVC* vc = open("6");
        ASSERT_TRUE(vc);
        if (c.toast) {
            EXPECT_TRUE(test::pumpUntil([&] { return toasted(c.toast); }));
        }
        EXPECT_EQ(vc->rowCount(), 0u);
        EXPECT_EQ(vc->payStyle(), 0u);
        EXPECT_FALSE(vc->isPayEnabled());
        EXPECT_EQ(vc->isPayWaysFailureShown(), c.failureShown);
        size_t orders = requestsTo("TtbpayBillion/ttbnew") + requestsTo("AlipayappBillion/apppay");
        vc->doPay();
        test::pumpUntil([] { return false; }, std::chrono::milliseconds(100));
        EXPECT_EQ(requestsTo("TtbpayBillion/ttbnew") + requestsTo("AlipayappBillion/apppay"), orders);
        NBPayVC::closeCurrent();
    }
}

// The pay ways could not be had: the service gone, or answering with an error page. The
// checkout says so where the ways would be and offers to ask again, rather than a grey
// "立即支付" without a word. The player's click on "重新加载" asks again; while the service is
// slow the checkout shows that it waits, and its answer brings the ways and a pay button that
// pays.
TEST_F(CheckoutStandInTest, PayWaysThatCouldNotBeHadAreSaidSoAndAskedForAgain)
{
    test::Pointer pointer(*window.overlay);
    auto shownText = [&](const std::string& text) {
        return test::findShown(*window.overlay, [&](Gtk::Widget& w) {
                   auto* label = dynamic_cast<Gtk::Label*>(&w);
                   return label && label->get_text() == text;
               }) != nullptr;
    };
    for (bool gone : {true, false}) {
        SCOPED_TRACE(gone ? "the service gone" : "an error page");
        std::unique_ptr<test::LocalServer> own = ownServer();
        const int port = own->port();
        serveCheckoutFrom(*own, payWays("1"));
        if (gone)
            own.reset();
        else
            controlOf(*own, "script", R"({"path": "PayBillion/getPayWayios", "reply": {"status": 502, "text": "bad gateway"}})");
        NBPayVC* vc = open("6");
        ASSERT_TRUE(vc);
        EXPECT_TRUE(test::pumpUntil([&] { return shownText("支付方式加载失败"); }));
        EXPECT_EQ(vc->rowCount(), 0u);
        EXPECT_FALSE(vc->isPayEnabled());
        EXPECT_FALSE(indicatorShown());
        // No discount is known without the pay ways.
        EXPECT_FALSE(shownText(vc->discountText()));

        // Back, and slow: the next answer waits until the test lets it go.
        if (gone) {
            own = ownServer(port);
            serveCheckoutFrom(*own, payWays("1"));
        }
        controlOf(*own, "script",
                  R"({"path": "PayBillion/getPayWayios", "reply": {"json": )" + payWaysReply("1") + R"(, "hold": true}})");
        const size_t asked = requestsOf(*own, NBPayVC::kPayWaysPath);
        Gtk::Widget* retry = shownButton("重新加载");
        ASSERT_NE(retry, nullptr);
        ASSERT_TRUE(pointer.clickOn(*retry));
        ASSERT_TRUE(test::pumpUntil([&] { return requestsOf(*own, NBPayVC::kPayWaysPath) == asked + 1; }));
        EXPECT_TRUE(test::pumpUntil([&] { return indicatorShown(); }));
        EXPECT_FALSE(shownText("支付方式加载失败"));
        controlOf(*own, "release", R"({"path": "PayBillion/getPayWayios"})");
        ASSERT_TRUE(test::pumpUntil([&] { return vc->rowCount() == 4 && vc->isPayEnabled(); }));
        EXPECT_TRUE(test::pumpUntil([&] { return !indicatorShown(); }));
        EXPECT_TRUE(shownText(vc->discountText()));
        Gtk::Widget* pay = shownButton("立即支付");
        ASSERT_NE(pay, nullptr);
        ASSERT_TRUE(pointer.clickOn(*pay));
        EXPECT_TRUE(test::pumpUntil([&] { return requestsOf(*own, "TtbpayBillion/ttbnew") == 1; }));
        ASSERT_TRUE(test::pumpUntil([&] { return !NBPayVC::current(); }));
        expectOneOutcome("支付成功", "", "6");
        setenv("TOLVAN_PLATFORM_SERVICE_URL", server->url("/").c_str(), 1);
    }
}

TEST_F(CheckoutStandInTest, AmountsThatAreNoNumberOpenNothing)
{
    for (const char* money : {"abc", "", "1.2.3", "6元"}) {
        SCOPED_TRACE(money);
        size_t before = requestsTo(NBPayVC::kPayWaysPath);
        EXPECT_FALSE(NBPayVC::loadToPayVCWithroleid("r", "s", money, "", "n", "d", nullptr, nullptr));
        EXPECT_FALSE(NBPayVC::current());
        EXPECT_TRUE(toasted("金额格式异常"));
        EXPECT_EQ(requestsTo(NBPayVC::kPayWaysPath), before);
    }
}

TEST_F(CheckoutStandInTest, RefusedBalancePaymentReportsAndLeavesThePageForAnotherTry)
{
    control("scenario", payWays("1"));
    NBPayVC* vc = open("6");
    ASSERT_TRUE(vc);
    control("script", R"({"path": "TtbpayBillion/ttbnew", "reply": {"json": {"z": 2, "c": "余额不足"}}})");
    vc->doPay();
    ASSERT_TRUE(test::pumpUntil([&] { return !failures.empty(); }));
    EXPECT_EQ(failures[0].message, "余额不足");
    EXPECT_EQ(failures[0].code, "2");
    EXPECT_EQ(failures[0].money, "6");
    EXPECT_TRUE(vc->isPayEnabled());
    EXPECT_EQ(NBPayVC::current(), vc);

    // No service at all.
    setenv("TOLVAN_PLATFORM_SERVICE_URL", "http://127.0.0.1:1/", 1);
    vc->doPay();
    ASSERT_TRUE(test::pumpUntil([&] { return failures.size() == 2; }));
    setenv("TOLVAN_PLATFORM_SERVICE_URL", server->url("/").c_str(), 1);
    EXPECT_EQ(failures[1].message, "服务器错误");
    EXPECT_EQ(failures[1].code, "501");
}

TEST_F(CheckoutStandInTest, LeavingWithoutAnOutcomeReportsACancel)
{
    NBPayVC* vc = open("6");
    ASSERT_TRUE(vc);
    vc->popAction();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].code, "-1");
    EXPECT_TRUE(test::pumpUntil([] { return !NBPayVC::current(); }));
    EXPECT_FALSE(NBCheckoutOrder::current().couponId);
}

TEST_F(CheckoutStandInTest, VoucherChooserListsTheServiceCoupons)
{
    ShareVale::sharedInstance().setXiaohao_id(PlistValue(int64_t(42)));
    NBPayVC* vc = open("12.5");
    ASSERT_TRUE(vc);
    vc->goToCoupons();
    ASSERT_TRUE(vc->coupons());
    ASSERT_TRUE(test::pumpUntil([&] { return vc->coupons()->hasReply(); }));
    NBCouponsVC& chooser = *vc->coupons();
    ASSERT_EQ(chooser.rowCount(), 3u);
    EXPECT_EQ(chooser.cell(0).nameText(), "新人满减券");
    EXPECT_EQ(chooser.cell(0).couponsText(), "2元");
    EXPECT_EQ(chooser.cell(0).moneyText(), "满6元可用");
    EXPECT_EQ(chooser.cell(0).timeText(), "有效期:2026-12-31");
    EXPECT_EQ(chooser.cell(0).showText(), "专用券");
    EXPECT_TRUE(chooser.cell(0).isEnabled());
    EXPECT_EQ(chooser.cell(1).moneyText(), "满100元可用");
    EXPECT_EQ(chooser.cell(1).couponsText(), "10元");
    EXPECT_EQ(chooser.cell(1).showText(), "通用券");
    EXPECT_FALSE(chooser.cell(1).isEnabled());
    // A coupon not usable for this order cannot be taken.
    chooser.cell(1).btnClick();
    EXPECT_FALSE(NBCheckoutOrder::current().couponId);

    auto request = received(NBCouponsVC::kPath).back();
    EXPECT_EQ(request["z"], "player");
    EXPECT_EQ(request["mm"], "12.5");
    EXPECT_EQ(request["xiaohao_id"], "42");
    EXPECT_EQ(request["b"], "2001");
    EXPECT_EQ(request["e"], "1001");

    // Cancel closes the chooser without a choice; without a sub-account the key is left out.
    chooser.doCancel();
    ASSERT_TRUE(test::pumpUntil([&] { return !vc->coupons(); }));
    ShareVale::sharedInstance().setXiaohao_id(PlistValue());
    control("script", R"({"path": "payxiao/getcoupons", "reply": {"json": {"code": 0, "msg": "no"}}})");
    vc->goToCoupons();
    ASSERT_TRUE(test::pumpUntil([&] { return vc->coupons() && vc->coupons()->hasReply(); }));
    EXPECT_EQ(vc->coupons()->rowCount(), 0u);
    EXPECT_EQ(received(NBCouponsVC::kPath).back().count("xiaohao_id"), 0u);
}

// The chooser opened in a 1280x720 window follows the window as it shrinks to 960x540 and grows
// again: at each size it lies inside the window with "取消" and every "立即使用" in reach, and
// "取消" under the player's pointer takes it away.
TEST_F(CheckoutStandInTest, VoucherChooserFollowsTheWindowsSize)
{
    test::HostWindow wide;
    ASSERT_TRUE(wide.open(1280, 720));
    LayerHost::setCurrent(wide.host.get());
    // Nothing of the SDK may outlive the window it stands on, however the test ends.
    struct AtEnd {
        std::function<void()> run;
        ~AtEnd() { run(); }
    } atEnd{[&] {
        NBPayVC::closeCurrent();
        NBHelperButton::destroyShared();
        test::pumpUntil([&] { return wide.host->layers().empty(); });
        LayerHost::setCurrent(window.host.get());
    }};
    NBPayVC* vc = open("12.5");
    ASSERT_TRUE(vc);
    vc->goToCoupons();
    ASSERT_TRUE(vc->coupons());
    ASSERT_TRUE(test::pumpUntil([&] { return vc->coupons()->hasReply(); }));
    NBCouponsVC& chooser = *vc->coupons();
    ASSERT_EQ(chooser.rowCount(), 3u);
    Gtk::Widget& panel = chooser.widget();

    struct Size {
        int width, height;
    };
    for (Size size : {Size{1280, 720}, Size{960, 540}, Size{1280, 720}, Size{960, 540}}) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        ASSERT_TRUE(wide.resize(size.width, size.height));
        // The panel takes the page's new size (the window's, less the bar) at the layout after
        // the page's.
        Gtk::Widget& page = vc->widget();
        ASSERT_TRUE(test::pumpUntil([&] {
            return page.get_allocated_width() == size.width &&
                   panel.get_allocated_width() == size.width - 2 * NBCouponsVC::kLeftMargin &&
                   panel.get_allocated_height() == page.get_allocated_height() * 2 / 3;
        })) << panel.get_allocated_width() << "x" << panel.get_allocated_height() << " on "
            << page.get_allocated_width() << "x" << page.get_allocated_height();
        // Where a widget's top left corner lies in the window.
        auto across = [](Gtk::Widget& w, int& left, int& top) {
            return w.translate_coordinates(*w.get_toplevel(), 0, 0, left, top);
        };
        int left = 0, top = 0;
        ASSERT_TRUE(across(panel, left, top));
        EXPECT_GE(left, 0);
        EXPECT_GE(top, 0);
        EXPECT_LE(left + panel.get_allocated_width(), size.width);
        EXPECT_LE(top + panel.get_allocated_height(), size.height);
        std::vector<Gtk::Widget*> controls{test::shownButton(panel, "取消")};
        for (size_t i = 0; i < chooser.rowCount(); ++i)
            controls.push_back(test::shownButton(chooser.cell(i).widget(), "立即使用"));
        for (Gtk::Widget* control : controls) {
            ASSERT_NE(control, nullptr);
            ASSERT_TRUE(across(*control, left, top));
            EXPECT_GE(left, 0);
            EXPECT_LE(left + control->get_allocated_width(), size.width);
        }
    }
    test::Pointer pointer(*wide.overlay);
    Gtk::Widget* cancel = test::shownButton(panel, "取消");
    ASSERT_NE(cancel, nullptr);
    ASSERT_TRUE(pointer.clickOn(*cancel));
    ASSERT_TRUE(test::pumpUntil([&] { return !vc->coupons(); }));
}

// Polling counted at the server: at most 31 questions about this order, ending at its success.
TEST_F(CheckoutStandInTest, PollingAsksAboutThisOrderAndStopsAtItsSuccess)
{
    // Longer than a question's round trip, far shorter than the 2 s of a real payment.
    NBPayPolling::setInterval(std::chrono::milliseconds(150));
    // A web order with our number; the answer names the stand-in's payment page.
    auto place = [](const std::string& number) {
        NBOrderInfo order;
        order.orderNumber = number;
        std::string page;
        NBPayRequests::doWxPayWithMoney(order, "Wxh5Billion/h5pay",
                                        [&](const NotifyServer& reply) { page = NBValue::textValue(reply.url); },
                                        nullptr);
        test::pumpUntil([&] { return !page.empty(); });
        return page;
    };
    // Another order of the player is paid: it must not count for ours.
    std::string other = place("1700000000000999");
    std::string page = place("1700000000000123");
    auto payOn = [](const std::string& url) {
        std::string payUrl = url;
        payUrl.replace(payUrl.find("pay/page?"), 9, "pay/page/pay?");
        HttpClient::sendBlocking(HttpRequest {"GET", payUrl});
    };
    payOn(other);

    NBPayPolling polling;
    int paid = 0;
    polling.start("1700000000000123", "player", [&] { ++paid; });
    ASSERT_TRUE(test::pumpUntil([&] { return received(NBPayPolling::kPath).size() >= 3; }));
    EXPECT_EQ(paid, 0);
    payOn(page);
    ASSERT_TRUE(test::pumpUntil([&] { return paid == 1; }));
    EXPECT_FALSE(polling.isRunning());
    size_t atSuccess = received(NBPayPolling::kPath).size();
    test::pumpUntil([] { return false; }, std::chrono::milliseconds(500));
    auto asked = received(NBPayPolling::kPath);
    EXPECT_EQ(asked.size(), atSuccess);
    EXPECT_EQ(asked[0]["x"], "1700000000000123");
    EXPECT_EQ(asked[0]["z"], "player");

    // Never paid: 31 questions and no more.
    control("reset");
    place("1700000000000456");
    polling.start("1700000000000456", "player", [&] { ++paid; });
    ASSERT_TRUE(test::pumpUntil([&] { return !polling.isRunning(); }));
    test::pumpUntil([] { return false; }, std::chrono::milliseconds(500));
    EXPECT_EQ(received(NBPayPolling::kPath).size(), size_t(NBPayPolling::kMaxRequests));
    EXPECT_EQ(paid, 1);
}

// The app payment through the payment client's cashier: paid (confirmed by the service),
// cancelled or failed, each told in the result view and reported when the player leaves it.
TEST_F(CheckoutStandInTest, AppPaymentRoadsEndInTheResultViewAndTheGameCallbacks)
{
    struct Case {
        const char* button;
        const char* status;
        bool success;
        const char* code;
    };
    const Case cases[] = {
        {"pay", "支付成功", true, ""},
        {"cancel", "取消充值", false, "-1"},
        {"fail", "充值失败", false, "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        control("scenario", payWays("0.95"));
        NBPayVC* vc = open("10");
        ASSERT_TRUE(vc);
        selectCode(*vc, 5);
        vc->doPay();
        NBPayClient& client = NBPayClient::defaultService();
        ASSERT_TRUE(test::pumpUntil([&] {
            return client.cashierPane() && client.cashierPane()->loadState() == WebPane::LoadState::Finished;
        }));
        // The page shows: the cashier's indicator goes.
        EXPECT_TRUE(test::pumpUntil([&] { return !indicatorShown(); }));
        auto order = received("AlipayappBillion/apppay").back();
        EXPECT_EQ(order["b"], "9.5");
        EXPECT_EQ(order["p"], "10");
        EXPECT_EQ(order["z"], "zfb");
        EXPECT_FALSE(order["x"].empty());
        client.cashierPane()->runJavaScript(std::string("document.getElementById('") + c.button + "').click()");
        ASSERT_TRUE(test::pumpUntil([&] { return vc->noticeView() && vc->noticeView()->statusText() == c.status; }));
        EXPECT_TRUE(successes.empty() && failures.empty());
        vc->noticeView()->doCancel();
        ASSERT_TRUE(test::pumpUntil([] { return !NBPayVC::current(); }));
        if (c.success) {
            ASSERT_EQ(successes.size(), 1u);
            EXPECT_EQ(successes[0].message, c.status);
            EXPECT_EQ(successes[0].money, "10");
            EXPECT_TRUE(failures.empty());
        } else {
            ASSERT_EQ(failures.size(), 1u);
            EXPECT_EQ(failures[0].message, c.status);
            EXPECT_EQ(failures[0].code, c.code);
            EXPECT_TRUE(successes.empty());
        }
    }
}

// The result view stands over the whole checkout. A click on the bar's "返回" or on "立即支付",
// Escape, and Tab through the window reach nothing beneath it; however the checkout then
// closes, through the view's button or its back action, the game hears success for the
// confirmed payment only.
TEST_F(CheckoutStandInTest, ResultViewCoversTheWholeCheckoutAndOnlyAConfirmedPaymentReportsSuccess)
{
    struct Case {
        const char* name;
        unsigned code;
        // The cashier's button for an app payment; none for WeChat, whose player comes back
        // without paying.
        const char* cashierButton;
        const char* status;
        const char* image;
        // Leaves through the result view's "返回游戏" (else the checkout's back action).
        bool byGameButton;
        // Empty for a success.
        const char* failureCode;
    };
    const Case cases[] = {
        {"paid, back action", 5, "pay", "支付成功", NBPayNoticeView::kSuccessImage, false, ""},
        {"paid, game button", 5, "pay", "支付成功", NBPayNoticeView::kSuccessImage, true, ""},
        {"cancelled", 5, "cancel", "取消充值", NBPayNoticeView::kFailureImage, false, "-1"},
        {"pending", 6, nullptr, "支付中...", NBPayNoticeView::kPendingImage, false, NBCheckoutOrders::kUnconfirmedCode},
    };
    test::Pointer pointer(*window.overlay);
    test::PlayerHands hands;
    ASSERT_TRUE(hands.connected());
    auto* top = dynamic_cast<Gtk::Window*>(window.overlay->get_toplevel());
    ASSERT_NE(top, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        control("scenario", payWays("1", false, "0.8", false,
                                    R"([{"z": 5, "b": "支付宝", "c": "1"}, {"z": 6, "b": "微信支付", "c": "1"}])"));
        NBPayVC* vc = open("10");
        ASSERT_TRUE(vc);
        selectCode(*vc, c.code);
        vc->doPay();
        if (c.cashierButton) {
            NBPayClient& client = NBPayClient::defaultService();
            ASSERT_TRUE(test::pumpUntil([&] {
                return client.cashierPane() && client.cashierPane()->loadState() == WebPane::LoadState::Finished;
            }));
            client.cashierPane()->runJavaScript(std::string("document.getElementById('") + c.cashierButton +
                                                "').click()");
        } else {
            ASSERT_TRUE(test::pumpUntil([&] { return vc->navigation()->depth() == 2; }));
            dynamic_cast<NBWebPayVC&>(*vc->navigation()->top()).cancelBtnClick();
        }
        ASSERT_TRUE(test::pumpUntil([&] { return vc->noticeView() && vc->noticeView()->statusText() == c.status; }));
        EXPECT_EQ(vc->noticeView()->statusImage(), c.image);

        for (const char* covered : {"返回", "立即支付"}) {
            Gtk::Widget* button = test::shownButton(*window.overlay, covered);
            ASSERT_NE(button, nullptr) << covered;
            ASSERT_TRUE(pointer.clickOn(*button)) << covered;
            test::pumpUntil([] { return false; }, std::chrono::milliseconds(100));
            ASSERT_EQ(NBPayVC::current(), vc) << covered;
        }
        // The keyboard stays on the result view's buttons, off the checkout and off the game
        // beneath it, which takes the keyboard as the app's game view does.
        window.game->set_can_focus(true);
        hands.pressEscape(hands.shownMainWindow(getpid()));
        for (int i = 0; i < 5; ++i) {
            hands.press("Tab");
            test::pumpUntil([] { return false; }, std::chrono::milliseconds(30));
            Gtk::Widget* focus = top->get_focus();
            EXPECT_TRUE(focus && focus->is_ancestor(vc->noticeView()->widget())) << "Tab " << i;
        }
        test::pumpUntil([] { return false; }, std::chrono::milliseconds(100));
        ASSERT_EQ(NBPayVC::current(), vc);
        ASSERT_TRUE(vc->noticeView());
        EXPECT_TRUE(successes.empty() && failures.empty());

        if (c.byGameButton)
            ASSERT_TRUE(pointer.clickOn(vc->noticeView()->gameButton()));
        else
            vc->popAction();
        ASSERT_TRUE(test::pumpUntil([] { return !NBPayVC::current(); }));
        if (*c.failureCode) {
            EXPECT_TRUE(successes.empty());
            ASSERT_EQ(failures.size(), 1u);
            EXPECT_EQ(failures[0].code, c.failureCode);
        } else {
            EXPECT_TRUE(failures.empty());
            ASSERT_EQ(successes.size(), 1u);
            EXPECT_EQ(successes[0].message, c.status);
        }
    }
}

// The cashier says paid and the service records the payment late. The result view waits at
// "支付中..." over the checkout for the whole result polling (a click on "返回" is no way out);
// a confirmation at any question is "支付成功" and the one success the game hears, also in the
// answer to the last question when every answer comes long after the next question; a
// payment still unconfirmed after the last of 31 questions says so, with the waiting picture,
// and is answered unconfirmed: nobody said it failed.
TEST_F(CheckoutStandInTest, AppPaymentWaitsForTheServiceThroughTheWholeResultPolling)
{
    // Long enough for a question's round trip, far shorter than the 2 s of a real payment.
    NBPayPolling::setInterval(std::chrono::milliseconds(100));
    struct Case {
        const char* name;
        int unconfirmed;
        const char* status;
        // Empty for a success.
        const char* failureCode;
        // Each answer this late (longer than the interval).
        int lateMs;
    };
    const Case cases[] = {
        {"recorded by the 4th question", 3, "支付成功", "", 0},
        {"recorded by the 13th question", 12, "支付成功", "", 0},
        {"confirmed in the 31st answer, every answer 3 s late", NBPayPolling::kMaxRequests - 1, "支付成功", "", 3000},
        {"never recorded", 40, NBCheckoutOrders::kUnconfirmedText, NBCheckoutOrders::kUnconfirmedCode, 0},
    };
    test::Pointer pointer(*window.overlay);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        control("reset");
        control("scenario", payWays("1"));
        NBPayVC* vc = open("10");
        ASSERT_TRUE(vc);
        payAtCashier(*vc, c.unconfirmed, c.lateMs);
        // Every status the view showed, until the polling ended.
        std::vector<std::string> shown;
        ASSERT_TRUE(test::pumpUntil([&] {
            NBPayNoticeView* view = vc->noticeView();
            if (view && (shown.empty() || shown.back() != view->statusText()))
                shown.push_back(view->statusText());
            return view && !vc->polling().isRunning();
        }, std::chrono::seconds(20)));
        bool paid = !*c.failureCode;
        const std::vector<std::string> expected = {"支付中...", c.status};
        EXPECT_EQ(shown, expected);
        EXPECT_EQ(vc->noticeView()->statusImage(),
                  paid ? NBPayNoticeView::kSuccessImage : NBPayNoticeView::kPendingImage);
        test::pumpUntil([] { return false; }, std::chrono::milliseconds(300));
        auto asked = received(NBPayPolling::kPath);
        if (paid) {
            // Each question after the unanswered ones; one more may have left before the answer.
            EXPECT_GE(asked.size(), size_t(c.unconfirmed + 1));
            EXPECT_LE(asked.size(), size_t(c.unconfirmed + 2));
        } else {
            EXPECT_EQ(asked.size(), size_t(NBPayPolling::kMaxRequests));
            Gtk::Widget* back = test::shownButton(*window.overlay, "返回");
            ASSERT_NE(back, nullptr);
            ASSERT_TRUE(pointer.clickOn(*back));
            test::pumpUntil([] { return false; }, std::chrono::milliseconds(100));
            ASSERT_EQ(NBPayVC::current(), vc);
        }
        EXPECT_TRUE(successes.empty() && failures.empty());
        ASSERT_TRUE(pointer.clickOn(vc->noticeView()->gameButton()));
        ASSERT_TRUE(test::pumpUntil([] { return !NBPayVC::current(); }));
        expectOneOutcome(c.status, c.failureCode, "10");
    }
}

// The service goes away in the middle of the result polling and comes back: the questions it
// could not answer change nothing, the view keeps waiting, the polling goes on, and the
// confirmation of the service once back is the success the game hears.
TEST_F(CheckoutStandInTest, AppPaymentIsConfirmedAfterTheServiceWasAwayDuringThePolling)
{
    NBPayPolling::setInterval(std::chrono::milliseconds(100));
    std::unique_ptr<test::LocalServer> own = ownServer();
    const int port = own->port();
    serveCheckoutFrom(*own, payWays("1"));
    NBPayVC* vc = open("10");
    ASSERT_TRUE(vc);
    selectCode(*vc, 5);
    vc->doPay();
    NBPayClient& client = NBPayClient::defaultService();
    ASSERT_TRUE(test::pumpUntil([&] {
        return client.cashierPane() && client.cashierPane()->loadState() == WebPane::LoadState::Finished;
    }));
    for (int i = 0; i < 2; ++i)
        controlOf(*own, "script", R"({"path": "Pay/getUserSuccess", "reply": {"json": {"z": 0}}})");
    client.cashierPane()->runJavaScript("document.getElementById('pay').click()");
    ASSERT_TRUE(test::pumpUntil([&] { return requestsOf(*own, NBPayPolling::kPath) >= 2; }));

    // Away for ten questions' time.
    own.reset();
    bool waited = true;
    test::pumpUntil([&] {
        waited = waited && vc->noticeView() && vc->noticeView()->statusText() == "支付中..." &&
                 vc->polling().isRunning();
        return false;
    }, std::chrono::milliseconds(1000));
    EXPECT_TRUE(waited);
    EXPECT_TRUE(successes.empty() && failures.empty());

    // Back on its address; it has the order as paid.
    own = ownServer(port);
    controlOf(*own, "script", R"({"path": "Pay/getUserSuccess", "reply": {"json": {"z": 1}}})");
    ASSERT_TRUE(test::pumpUntil([&] { return vc->noticeView()->statusText() == "支付成功"; }));
    EXPECT_GE(requestsOf(*own, NBPayPolling::kPath), 1u);
    test::Pointer pointer(*window.overlay);
    ASSERT_TRUE(pointer.clickOn(vc->noticeView()->gameButton()));
    ASSERT_TRUE(test::pumpUntil([] { return !NBPayVC::current(); }));
    expectOneOutcome("支付成功", "", "10");
    setenv("TOLVAN_PLATFORM_SERVICE_URL", server->url("/").c_str(), 1);
}

// The service goes away while the cashier's page is on the way. The cashier turns its indicator
// while it waits, then shows the failure view; leaving it, by the view's "返回" or the cashier's
// own close button, is a failed payment ("充值失败"), not the player's cancel.
TEST_F(CheckoutStandInTest, CashierThatNeverLoadedIsAFailedPaymentNotACancel)
{
    test::Pointer pointer(*window.overlay);
    for (bool byFailureView : {true, false}) {
        SCOPED_TRACE(byFailureView ? "the failure view's 返回" : "the cashier's 关闭");
        std::unique_ptr<test::LocalServer> own = ownServer();
        serveCheckoutFrom(*own, payWays("1"));
        controlOf(*own, "script", R"({"path": "pay/cashier", "reply": {"text": "late", "delay_ms": 8000}})");
        NBPayVC* vc = open("10");
        ASSERT_TRUE(vc);
        selectCode(*vc, 5);
        vc->doPay();
        NBPayClient& client = NBPayClient::defaultService();
        ASSERT_TRUE(test::pumpUntil([&] { return client.isCashierShown() && requestsOf(*own, "pay/cashier") == 1; }));
        // Not a blank page while it waits.
        EXPECT_TRUE(test::pumpUntil([&] { return indicatorShown(); }));

        own.reset();
        WebPane* pane = client.cashierPane();
        ASSERT_TRUE(test::pumpUntil([&] { return pane->isFailureShown(); }));
        EXPECT_TRUE(test::pumpUntil([&] { return !indicatorShown(); }));
        Gtk::Widget* failure =
            test::findShown(*window.overlay, [](Gtk::Widget& w) { return w.get_name() == "NBWebFailureView"; });
        ASSERT_NE(failure, nullptr);
        Gtk::Widget* way = byFailureView ? test::shownButton(*failure, "返回") : test::shownButton(*window.overlay, "关闭");
        ASSERT_NE(way, nullptr);
        ASSERT_TRUE(pointer.clickOn(*way));
        ASSERT_TRUE(test::pumpUntil([&] { return vc->noticeView() && vc->noticeView()->statusText() == "充值失败"; }));
        EXPECT_FALSE(client.isCashierShown());
        ASSERT_TRUE(pointer.clickOn(vc->noticeView()->gameButton()));
        ASSERT_TRUE(test::pumpUntil([] { return !NBPayVC::current(); }));
        expectOneOutcome("充值失败", "1", "10");
        setenv("TOLVAN_PLATFORM_SERVICE_URL", server->url("/").c_str(), 1);
    }
}

// The WeChat payment page whose page never came: a click at the middle of its failure view's
// "返回", where the page's indicator turned while it waited, takes the player back.
TEST_F(CheckoutStandInTest, WeChatPageThatNeverLoadedIsLeftByTheMiddleOfItsBackButton)
{
    test::Pointer pointer(*window.overlay);
    activateWindow(pointer);
    std::unique_ptr<test::LocalServer> own = ownServer();
    serveCheckoutFrom(*own, payWays("1", false, "0.8", false, R"([{"z": 6, "b": "微信支付", "c": "1"}])"));
    controlOf(*own, "script", R"({"path": "pay/page", "reply": {"text": "late", "delay_ms": 6000}})");
    NBPayVC* vc = open("6");
    ASSERT_TRUE(vc);
    selectCode(*vc, 6);
    Gtk::Widget* pay = shownButton("立即支付");
    ASSERT_NE(pay, nullptr);
    ASSERT_TRUE(pointer.clickOn(*pay));
    NavController* nav = vc->navigation();
    ASSERT_TRUE(test::pumpUntil([&] { return nav->depth() == 2 && requestsOf(*own, "pay/page") == 1; }));
    auto* web = dynamic_cast<NBWebPayVC*>(nav->top());
    ASSERT_TRUE(web);
    EXPECT_TRUE(web->isIndicatorSpinning());
    own.reset();
    ASSERT_TRUE(test::pumpUntil([&] { return web->isFailureShown(); }));
    EXPECT_TRUE(test::pumpUntil([&] { return !indicatorShown(); }));
    Gtk::Widget* back = test::shownButton(web->widget(), "返回");
    ASSERT_NE(back, nullptr);
    ASSERT_TRUE(pointer.clickOn(*back));
    // Back on the checkout, which waits for the service's word on the payment.
    ASSERT_TRUE(test::pumpUntil([&] { return nav->depth() == 1 && vc->noticeView(); }, std::chrono::seconds(5)));
    EXPECT_EQ(vc->noticeView()->statusText(), "支付中...");
    NBPayVC::closeCurrent();
    setenv("TOLVAN_PLATFORM_SERVICE_URL", server->url("/").c_str(), 1);
}

// "返回" while a balance payment's order is out with the service (platform coins, vouchers,
// star coins): the checkout goes at once, and the order hears what the service finally says:
// paid when it took the money, cancelled when it refused (nothing was charged, and the player
// had left). Never cancelled for a payment the service took. While the answer is out a new
// purchase is refused, for the payment may still complete.
TEST_F(CheckoutStandInTest, LeavingWhileABalancePaymentIsOutHearsWhatTheServiceSays)
{
    struct Case {
        const char* name;
        unsigned code;
        const char* path;
        const char* answer;
        const char* heard;
        // Empty for a success.
        const char* failureCode;
    };
    const char* paid = R"({"z": 1, "b": "S1", "c": "支付成功"})";
    const Case cases[] = {
        {"平台币", 1, "TtbpayBillion/ttbnew", paid, "支付成功", ""},
        {"代金券", 4, "TtbpayBillion/djqpay", paid, "支付成功", ""},
        {"星币", 10, "TtbpayBillion/starcoinpay", paid, "支付成功", ""},
        {"平台币, refused", 1, "TtbpayBillion/ttbnew", R"({"z": 2, "c": "余额不足"})", NBPayVC::kCancelledText, "-1"},
    };
    test::Pointer pointer(*window.overlay);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        control("scenario", payWays("1"));
        NBPayVC* vc = open("6");
        ASSERT_TRUE(vc);
        selectCode(*vc, c.code);
        holdAnswers(c.path, c.answer);
        const size_t sent = received(c.path).size();
        Gtk::Widget* pay = shownButton("立即支付");
        ASSERT_NE(pay, nullptr);
        ASSERT_TRUE(pointer.clickOn(*pay));
        ASSERT_TRUE(test::pumpUntil([&] { return received(c.path).size() == sent + 1; }));
        Gtk::Widget* back = shownButton("返回");
        ASSERT_NE(back, nullptr);
        ASSERT_TRUE(pointer.clickOn(*back));
        ASSERT_TRUE(test::pumpUntil([] { return !NBPayVC::current(); }));
        EXPECT_TRUE(successes.empty() && failures.empty());

        std::vector<Outcome> second;
        EXPECT_FALSE(buyTwelveInto(second));
        EXPECT_TRUE(test::pumpUntil([&] { return !second.empty(); }, std::chrono::seconds(5)));
        EXPECT_TRUE(!second.empty() && second[0].message == NBPayVC::kBusyText);
        EXPECT_TRUE(successes.empty() && failures.empty());

        // Every row runs to its end, whatever went wrong before.
        release(c.path);
        EXPECT_TRUE(test::pumpUntil([&] { return !successes.empty() || !failures.empty(); }));
        serviceRoundTrip();
        expectOneOutcome(c.heard, c.failureCode, "6");
        // Nothing else was asked that could answer the order again.
        EXPECT_EQ(received(c.path).size(), sent + 1);
        EXPECT_EQ(second.size(), 1u);
        EXPECT_FALSE(NBPayVC::current());
        NBPayVC::closeCurrent();
    }
}

// "返回游戏" on the result view while it waits at "支付中..." for the service's word on a payment
// made on the WeChat page: the checkout goes and the asking goes on, a new purchase is refused
// meanwhile, and the order hears the service's confirmation: paid, not the failure the waiting
// view holds.
TEST_F(CheckoutStandInTest, LeavingTheResultViewWhileTheServiceIsAskedHearsItsConfirmation)
{
    test::Pointer pointer(*window.overlay);
    activateWindow(pointer);
    control("scenario", payWays("1", false, "0.8", false, R"([{"z": 6, "b": "微信支付", "c": "1"}])"));
    NBPayPolling::setInterval(std::chrono::hours(1));
    NBPayVC* vc = open("6");
    ASSERT_TRUE(vc);
    Gtk::Widget* pay = shownButton("立即支付");
    ASSERT_NE(pay, nullptr);
    ASSERT_TRUE(pointer.clickOn(*pay));
    ASSERT_TRUE(test::pumpUntil([&] { return vc->navigation()->depth() == 2; }));
    auto* web = dynamic_cast<NBWebPayVC*>(vc->navigation()->top());
    ASSERT_TRUE(web);
    ASSERT_TRUE(test::pumpUntil([&] { return web->webView().loadState() == WebPane::LoadState::Finished; }));
    web->webView().runJavaScript("document.getElementById('pay').click()");
    ASSERT_TRUE(test::pumpUntil([&] { return !received("pay/page/pay").empty(); }));
    // The service has the payment, and says so once the test lets its answer go.
    holdAnswers(NBPayPolling::kPath, R"({"z": 1})");
    Gtk::Widget* back = shownButton("返回");
    ASSERT_NE(back, nullptr);
    ASSERT_TRUE(pointer.clickOn(*back));
    ASSERT_TRUE(test::pumpUntil([&] {
        return vc->noticeView() && vc->noticeView()->statusText() == "支付中..." && requestsTo(NBPayPolling::kPath) == 1;
    }));
    ASSERT_TRUE(pointer.clickOn(vc->noticeView()->gameButton()));
    ASSERT_TRUE(test::pumpUntil([] { return !NBPayVC::current(); }));
    serviceRoundTrip();
    EXPECT_TRUE(successes.empty() && failures.empty());

    std::vector<Outcome> second;
    EXPECT_FALSE(NBPayVC::loadToPayVCWithroleid(
        "role-9", "server-3", "12", "cp-ext", "元宝", "120元宝", nullptr,
        [&](const std::string& message, const std::string& code, const std::string& amount) {
            second.push_back({message, code, amount});
        }));
    EXPECT_TRUE(test::pumpUntil([&] { return !second.empty(); }));

    release(NBPayPolling::kPath);
    EXPECT_TRUE(test::pumpUntil([&] { return !successes.empty() || !failures.empty(); }));
    serviceRoundTrip();
    expectOneOutcome("支付成功", "", "6");
    // The one question it was answered on; none other is out.
    EXPECT_EQ(requestsTo(NBPayPolling::kPath), 1u);
    NBPayPolling::setInterval(std::chrono::milliseconds(20));
}

// The game buys again from inside its success callback, as a game that goes straight on to
// the next purchase does: paid from platform coins, or paid at the cashier and left through
// the result view's "返回游戏". The purchase is not refused (nothing of the paid order is
// under way any more), its checkout stands by itself (nothing of the paid order's closing
// takes it away), and its order hears its own answer when the player leaves it.
TEST_F(CheckoutStandInTest, AnOrderOpenedFromTheSuccessCallbackStaysAndIsAnswered)
{
    struct Case {
        const char* name;
        unsigned code;
    };
    const Case cases[] = {
        {"paid from platform coins", 1},
        {"paid at the cashier, left by 返回游戏", 5},
    };
    test::Pointer pointer(*window.overlay);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        control("scenario", payWays("1"));
        std::vector<Outcome> first;
        std::vector<Outcome> second;
        bool secondOpened = false;
        auto buySecond = [&] {
            secondOpened = buyTwelveInto(second);
        };
        ASSERT_TRUE(NBPayVC::loadToPayVCWithroleid(
            "role-9", "server-3", "6", "cp-ext", "元宝", "60元宝",
            [&](const std::string& message, const std::string& amount) {
                first.push_back({message, "", amount});
                buySecond();
            },
            [&](const std::string& message, const std::string& code, const std::string& amount) {
                first.push_back({message, code, amount});
            }));
        NBPayVC* vc = NBPayVC::current();
        ASSERT_TRUE(vc);
        ASSERT_TRUE(test::pumpUntil([&] { return vc->hasPayWayReply() && vc->selectedIndex() >= 0; }));
        if (c.code == 5) {
            payAtCashier(*vc, 0);
            ASSERT_TRUE(test::pumpUntil([&] { return vc->noticeView() && vc->noticeView()->statusText() == "支付成功"; }));
            ASSERT_TRUE(pointer.clickOn(vc->noticeView()->gameButton()));
        } else {
            selectCode(*vc, c.code);
            Gtk::Widget* pay = shownButton("立即支付");
            ASSERT_NE(pay, nullptr);
            ASSERT_TRUE(pointer.clickOn(*pay));
        }
        ASSERT_TRUE(test::pumpUntil([&] { return !first.empty(); }));
        ASSERT_EQ(first.size(), 1u);
        EXPECT_EQ(first[0].message, "支付成功");
        EXPECT_EQ(first[0].code, "");
        EXPECT_TRUE(secondOpened);
        // The second checkout stands once everything of the first has gone (its layer is off
        // the window), and shows its order.
        EXPECT_TRUE(test::pumpUntil([&] {
            std::vector<Gtk::Widget*> layers = checkoutLayers();
            return NBPayVC::current() && layers.size() == 1 && NBPayVC::current()->widget().is_ancestor(*layers[0]);
        }));
        NBPayVC* next = NBPayVC::current();
        EXPECT_NE(next, nullptr);
        if (next) {
            EXPECT_EQ(NBCheckoutOrder::current().money, "12");
            ASSERT_TRUE(test::pumpUntil([&] { return next->hasPayWayReply() && next->selectedIndex() >= 0; }));
            EXPECT_TRUE(second.empty());
            Gtk::Widget* back = shownButton("返回");
            ASSERT_NE(back, nullptr);
            ASSERT_TRUE(pointer.clickOn(*back));
            EXPECT_TRUE(test::pumpUntil([&] { return !second.empty() && !NBPayVC::current(); }));
        }
        // Its one answer: the player's cancel.
        ASSERT_EQ(second.size(), 1u);
        EXPECT_EQ(second[0].code, "-1");
        EXPECT_EQ(second[0].money, "12");
        EXPECT_EQ(first.size(), 1u);
        NBPayVC::closeCurrent();
    }
}

// The game buys again while the cashier is open: the refusal's toast comes, and the window
// goes on showing the cashier, which is what takes the clicks: none of the checkout beneath
// it is drawn (its orange marks: the title's coin, the coins' icon, the amount due), and a
// click where the checkout's "返回" lies is the cashier's "关闭", as drawn.
TEST_F(CheckoutStandInTest, WhileARefusalShowsOverTheCashierTheCashierIsWhatIsDrawn)
{
    test::Pointer pointer(*window.overlay);
    control("scenario", payWays("1"));
    NBPayVC* vc = open("6");
    ASSERT_TRUE(vc);
    selectCode(*vc, 5);
    Gtk::Widget* pay = shownButton("立即支付");
    ASSERT_NE(pay, nullptr);
    // Where the checkout's own "返回" stands, before anything covers it.
    int backX = 0;
    int backY = 0;
    Gtk::Widget* back = shownButton("返回");
    ASSERT_NE(back, nullptr);
    ASSERT_TRUE(pointer.restingPoint(*back, -1, -1, backX, backY));
    auto orange = [](test::Rgb p) { return p.r > 200 && p.g > 60 && p.g < 180 && p.b < 80; };
    ASSERT_TRUE(test::WindowPixels::drawn(*window.overlay));
    ASSERT_GT(test::WindowPixels::count(*window.overlay, orange), 50);
    ASSERT_TRUE(pointer.clickOn(*pay));
    NBPayClient& client = NBPayClient::defaultService();
    ASSERT_TRUE(test::pumpUntil([&] {
        return client.cashierPane() && client.cashierPane()->loadState() == WebPane::LoadState::Finished;
    }));
    ASSERT_TRUE(test::pumpUntil([&] { return !indicatorShown(); }));
    ASSERT_TRUE(test::WindowPixels::drawn(*window.overlay));
    EXPECT_EQ(test::WindowPixels::count(*window.overlay, orange), 0);

    std::vector<Outcome> second;
    EXPECT_FALSE(NBPayVC::loadToPayVCWithroleid(
        "role-9", "server-3", "12", "cp-ext", "元宝", "120元宝", nullptr,
        [&](const std::string& message, const std::string& code, const std::string& amount) {
            second.push_back({message, code, amount});
        }));
    ASSERT_TRUE(toasted(NBPayVC::kBusyText));
    // A frame begun after the toast came: the whole window is drawn again.
    ASSERT_TRUE(test::WindowPixels::drawn(*window.overlay));
    EXPECT_EQ(test::WindowPixels::count(*window.overlay, orange), 0);
    EXPECT_TRUE(toasted(NBPayVC::kBusyText));

    pointer.click(backX, backY);
    ASSERT_TRUE(test::pumpUntil([&] { return vc->noticeView() && vc->noticeView()->statusText() == "取消充值"; }));
    EXPECT_FALSE(client.isCashierShown());
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].message, NBPayVC::kBusyText);
    EXPECT_TRUE(successes.empty() && failures.empty());
}

// The game buys again while the checkout shows a confirmed payment: the first order hears its
// success before the new checkout opens, and the new order hears nothing of it.
TEST_F(CheckoutStandInTest, ANewOrderOverAResultFirstReportsTheResultToItsOwnOrder)
{
    control("scenario", payWays("1"));
    NBPayVC* vc = open("10");
    ASSERT_TRUE(vc);
    payAtCashier(*vc, 0);
    ASSERT_TRUE(test::pumpUntil([&] { return vc->noticeView() && vc->noticeView()->payStatus() == "支付成功"; }));

    std::vector<Outcome> second;
    ASSERT_TRUE(NBPayVC::loadToPayVCWithroleid(
        "role-9", "server-3", "20", "cp-ext", "元宝", "120元宝",
        [&](const std::string& message, const std::string& amount) { second.push_back({message, "", amount}); },
        [&](const std::string& message, const std::string& code, const std::string& amount) {
            second.push_back({message, code, amount});
        }));
    ASSERT_NE(NBPayVC::current(), nullptr);
    expectOneOutcome("支付成功", "", "10");
    EXPECT_TRUE(second.empty());
    EXPECT_EQ(NBCheckoutOrder::current().money, "20");
    NBPayVC::closeCurrent();
}

// The game buys again while the first order's payment is under way: the cashier open for it,
// paid there with the result view at "支付中..." while the service has yet to confirm it, or
// paid on the WeChat page, which says to go back to the game. The new order is refused at once
// (the toast, one failure naming it) and the first order's checkout stays as it was; the
// service then confirms the first payment, and the one answer its order hears is the success.
TEST_F(CheckoutStandInTest, ANewOrderWhileAPaymentIsUnderWayIsRefusedAndTheFirstGoesOnToItsSuccess)
{
    enum class Road { Cashier, Confirming, WeChat };
    struct Case {
        const char* name;
        Road road;
    };
    const Case cases[] = {
        {"cashier open", Road::Cashier},
        {"paid, being confirmed", Road::Confirming},
        {"paid on the WeChat page", Road::WeChat},
    };
    test::Pointer pointer(*window.overlay);
    activateWindow(pointer);
    auto clickButton = [&](Gtk::Widget& within, const char* label) {
        Gtk::Widget* button = test::shownButton(within, label);
        return button && pointer.clickOn(*button);
    };
    NBPayClient& client = NBPayClient::defaultService();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        control("reset");
        control("scenario", payWays("1", false, "0.8", false,
                                    R"([{"z": 5, "b": "支付宝", "c": "1"}, {"z": 6, "b": "微信支付", "c": "1"}])"));
        NBPayVC* vc = open("6");
        ASSERT_TRUE(vc);
        selectCode(*vc, c.road == Road::WeChat ? 6 : 5);
        if (c.road == Road::Confirming) {
            // One question about the payment, answered only once the test lets it go: the
            // service confirms after the new order.
            NBPayPolling::setInterval(std::chrono::hours(1));
            control("script", R"({"path": "Pay/getUserSuccess", "reply": {"json": {"z": 1}, "hold": true}})");
        }
        ASSERT_TRUE(clickButton(*window.overlay, "立即支付"));
        NBWebPayVC* web = nullptr;
        if (c.road == Road::WeChat) {
            ASSERT_TRUE(test::pumpUntil([&] { return vc->navigation()->depth() == 2; }));
            web = dynamic_cast<NBWebPayVC*>(vc->navigation()->top());
            ASSERT_TRUE(web);
            ASSERT_TRUE(test::pumpUntil([&] { return web->webView().loadState() == WebPane::LoadState::Finished; }));
            web->webView().runJavaScript("document.getElementById('pay').click()");
            ASSERT_TRUE(test::pumpUntil([&] { return !received("pay/page/pay").empty(); }));
        } else {
            ASSERT_TRUE(test::pumpUntil([&] {
                return client.cashierPane() && client.cashierPane()->loadState() == WebPane::LoadState::Finished;
            }));
            if (c.road == Road::Confirming) {
                client.cashierPane()->runJavaScript("document.getElementById('pay').click()");
                ASSERT_TRUE(test::pumpUntil([&] {
                    return vc->noticeView() && vc->noticeView()->statusText() == "支付中..." &&
                           requestsTo(NBPayPolling::kPath) == 1;
                }));
            }
        }

        // The game buys again: a retry timer, a second button.
        std::vector<Outcome> second;
        EXPECT_FALSE(buyTwelveInto(second));
        ASSERT_TRUE(test::pumpUntil([&] { return !second.empty(); }));
        EXPECT_EQ(second[0].message, NBPayVC::kBusyText);
        EXPECT_EQ(second[0].code, "1");
        EXPECT_EQ(second[0].money, "12");
        EXPECT_TRUE(toasted(NBPayVC::kBusyText));
        EXPECT_EQ(NBPayVC::current(), vc);
        EXPECT_EQ(NBCheckoutOrder::current().money, "6");
        EXPECT_TRUE(successes.empty() && failures.empty());

        // The first payment goes on from where it stood.
        switch (c.road) {
        case Road::Cashier:
            ASSERT_TRUE(client.isCashierShown());
            client.cashierPane()->runJavaScript("document.getElementById('pay').click()");
            break;
        case Road::Confirming:
            ASSERT_TRUE(vc->polling().isRunning());
            EXPECT_EQ(vc->noticeView()->statusText(), "支付中...");
            control("release", R"({"path": "Pay/getUserSuccess"})");
            break;
        case Road::WeChat:
            ASSERT_EQ(vc->navigation()->top(), web);
            // Its back item: the player comes back from the payment.
            ASSERT_TRUE(clickButton(vc->navigation()->widget(), "返回"));
            break;
        }
        ASSERT_TRUE(test::pumpUntil([&] { return vc->noticeView() && vc->noticeView()->statusText() == "支付成功"; }));
        ASSERT_TRUE(pointer.clickOn(vc->noticeView()->gameButton()));
        ASSERT_TRUE(test::pumpUntil([] { return !NBPayVC::current(); }));
        expectOneOutcome("支付成功", "", "6");
        EXPECT_EQ(second.size(), 1u);
        NBPayPolling::setInterval(std::chrono::milliseconds(20));
    }
}

// The game buys again while its checkout is open, after a refused attempt or before any: the
// order given way to hears its cancel while no checkout is up, before the new order is stored,
// and nothing else; the new checkout's payment is its own order's alone, heard once its
// checkout has gone.
TEST_F(CheckoutStandInTest, ANewOrderOverAnOpenCheckoutFirstCancelsTheOrderItGivesWayTo)
{
    test::Pointer pointer(*window.overlay);
    struct Heard {
        std::string order, message, code;
        // A checkout was up, and the order held, when the game heard.
        bool checkoutUp;
        std::string heldMoney;
    };
    std::vector<Heard> heard;
    // Opens the checkout for the game's order `name` and waits for its pay ways.
    auto buy = [&](const std::string& name, const std::string& money) -> NBPayVC* {
        auto hear = [&heard, name](const std::string& message, const std::string& code) {
            heard.push_back({name, message, code, NBPayVC::current() != nullptr, NBCheckoutOrder::current().money});
        };
        bool opened = NBPayVC::loadToPayVCWithroleid(
            "role-9", "server-3", money, "cp-ext", "元宝", "60元宝",
            [hear](const std::string& message, const std::string&) { hear(message, ""); },
            [hear](const std::string& message, const std::string& code, const std::string&) { hear(message, code); });
        NBPayVC* vc = NBPayVC::current();
        if (!opened || !vc)
            return nullptr;
        test::pumpUntil([&] { return vc->hasPayWayReply() && vc->selectedIndex() >= 0 && vc->isPayEnabled(); });
        return vc;
    };
    // Once the checkout has come into view: a slow machine may draw it some frames late.
    auto clickPay = [&] {
        Gtk::Widget* pay = shownButton("立即支付");
        return pay && pointer.clickOn(*pay);
    };
    for (bool attempted : {true, false}) {
        SCOPED_TRACE(attempted ? "after a refused attempt" : "before any attempt");
        heard.clear();
        control("scenario", payWays("1"));
        NBPayVC* first = buy("first", "6");
        ASSERT_TRUE(first);
        if (attempted) {
            control("script", R"({"path": "TtbpayBillion/ttbnew", "reply": {"json": {"z": 2, "c": "余额不足"}}})");
            ASSERT_TRUE(clickPay());
            ASSERT_TRUE(test::pumpUntil([&] { return heard.size() == 1 && first->isPayEnabled(); }));
        }
        // The game buys again: a retry timer, a second button, a server push.
        NBPayVC* second = buy("second", "12");
        ASSERT_TRUE(second);
        ASSERT_TRUE(clickPay());
        ASSERT_TRUE(test::pumpUntil([&] { return !NBPayVC::current(); }));

        std::vector<Heard> expected;
        if (attempted)
            expected.push_back({"first", "余额不足", "2", true, "6"});
        expected.push_back({"first", NBPayVC::kCancelledText, "-1", false, "6"});
        expected.push_back({"second", "支付成功", "", false, "12"});
        ASSERT_EQ(heard.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(heard[i].order, expected[i].order);
            EXPECT_EQ(heard[i].message, expected[i].message);
            EXPECT_EQ(heard[i].code, expected[i].code);
            EXPECT_EQ(heard[i].checkoutUp, expected[i].checkoutUp);
            EXPECT_EQ(heard[i].heldMoney, expected[i].heldMoney);
        }
    }
    // An order that opens nothing leaves the open checkout and its order alone.
    NBPayVC* open = buy("third", "6");
    ASSERT_TRUE(open);
    heard.clear();
    EXPECT_FALSE(NBPayVC::loadToPayVCWithroleid("r", "s", "6元", "", "n", "d", nullptr, nullptr));
    EXPECT_EQ(NBPayVC::current(), open);
    open->popAction();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].order, "third");
    EXPECT_EQ(heard[0].code, "-1");
}

// The rebate button of a paid order: the box app's rebate page, or without the box app its
// download page with the channel in "ag".
TEST_F(CheckoutStandInTest, RebateButtonWithoutTheBoxAppOpensTheDownloadPageWithTheChannel)
{
    setenv("TOLVAN_PLATFORM_BOX_DOWNLOAD_URL", server->url("/box/download").c_str(), 1);
    std::vector<std::string> tried;
    for (bool boxInstalled : {true, false}) {
        SCOPED_TRACE(boxInstalled);
        tried.clear();
        NBUrlOpener::setLauncher([&](const std::string& url) {
            tried.push_back(url);
            return boxInstalled || url.rfind("http", 0) == 0;
        });
        control("scenario", payWays("0.95"));
        NBPayVC* vc = open("10");
        ASSERT_TRUE(vc);
        selectCode(*vc, 5);
        vc->doPay();
        NBPayClient& client = NBPayClient::defaultService();
        ASSERT_TRUE(test::pumpUntil([&] {
            return client.cashierPane() && client.cashierPane()->loadState() == WebPane::LoadState::Finished;
        }));
        client.cashierPane()->runJavaScript("document.getElementById('pay').click()");
        ASSERT_TRUE(test::pumpUntil([&] { return vc->noticeView() && vc->noticeView()->statusText() == "支付成功"; }));
        auto* box = dynamic_cast<Gtk::Button*>(&vc->noticeView()->boxButton());
        ASSERT_NE(box, nullptr);
        box->clicked();
        ASSERT_TRUE(test::pumpUntil([] { return !NBPayVC::current(); }));
        std::vector<std::string> expected{"tarnBox://fanliURL"};
        if (!boxInstalled) {
            expected.push_back(server->url("/box/download") + "?ag=" + ShareVale::sharedInstance().chanelid().value_or(""));
        }
        EXPECT_EQ(tried, expected);
    }
    ASSERT_EQ(tried.size(), 2u);
    // The download page answers.
    HttpRequest request{"GET", tried[1]};
    HttpResponse page = HttpClient::sendBlocking(request);
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("agent-7"), std::string::npos);
    NBUrlOpener::setHandler({});
    unsetenv("TOLVAN_PLATFORM_BOX_DOWNLOAD_URL");
}

// The WeChat web payment: its page over the checkout, the result view at "支付中..." on the
// way back, and success only when the service confirms this order; without its word by the
// last question, unconfirmed.
TEST_F(CheckoutStandInTest, WebPaymentRoadPollsUntilTheServiceConfirmsTheOrder)
{
    NBPayPolling::setInterval(std::chrono::milliseconds(100));
    for (bool pay : {true, false}) {
        SCOPED_TRACE(pay ? "paid" : "not paid");
        control("reset");
        control("scenario", payWays("1", false, "0.8", false, R"([{"z": 6, "b": "微信支付", "c": "1"}])"));
        NBPayVC* vc = open("6");
        ASSERT_TRUE(vc);
        selectCode(*vc, 6);
        EXPECT_EQ(vc->realMoneyText(), "6元");
        vc->doPay();
        NavController* nav = vc->navigation();
        ASSERT_TRUE(test::pumpUntil([&] { return nav->depth() == 2; }));
        auto* web = dynamic_cast<NBWebPayVC*>(nav->top());
        ASSERT_TRUE(web);
        EXPECT_EQ(nav->barTitle(), "微信支付");
        auto order = received("Wxh5Billion/h5pay").back();
        EXPECT_EQ(order["z"], "wx");
        if (pay) {
            ASSERT_TRUE(test::pumpUntil([&] { return web->webView().loadState() == WebPane::LoadState::Finished; }));
            web->webView().runJavaScript("document.getElementById('pay').click()");
            ASSERT_TRUE(test::pumpUntil([&] { return !received("pay/page/pay").empty(); }));
        }
        // Back from the payment app: the page goes and the result view waits for the service.
        web->cancelBtnClick();
        ASSERT_TRUE(test::pumpUntil([&] { return nav->depth() == 1 && vc->noticeView(); }));
        EXPECT_TRUE(vc->isPayEnabled());
        const char* final = pay ? "支付成功" : NBCheckoutOrders::kUnconfirmedText;
        ASSERT_TRUE(test::pumpUntil([&] {
            return vc->noticeView()->statusText() == final && !vc->polling().isRunning();
        }));
        auto asked = received(NBPayPolling::kPath);
        EXPECT_EQ(asked.back()["x"], order["x"]);
        if (!pay) {
            EXPECT_EQ(asked.size(), size_t(NBPayPolling::kMaxRequests));
        }
        vc->noticeView()->doCancel();
        ASSERT_TRUE(test::pumpUntil([] { return !NBPayVC::current(); }));
        if (pay) {
            ASSERT_EQ(successes.size(), 1u);
            EXPECT_EQ(successes[0].message, "支付成功");
        } else {
            ASSERT_EQ(failures.size(), 1u);
            EXPECT_EQ(failures[0].message, NBCheckoutOrders::kUnconfirmedText);
            EXPECT_EQ(failures[0].code, NBCheckoutOrders::kUnconfirmedCode);
        }
    }
}

// An app order the payment client cannot take (the service's answer carries no order string):
// the client answers for itself that it could not pay, and the checkout shows the failed
// payment, rather than waiting for a cashier that never opened, its way back and every new
// purchase closed to the player.
TEST_F(CheckoutStandInTest, AnAppOrderThePaymentClientCannotTakeIsAFailedPayment)
{
    control("scenario", payWays("1"));
    NBPayVC* vc = open("6");
    ASSERT_TRUE(vc);
    selectCode(*vc, 5);
    control("script", R"({"path": "AlipayappBillion/apppay", "reply": {"json": {"z": 1, "b": "", "c": ""}}})");
    vc->doPay();
    ASSERT_TRUE(test::pumpUntil([&] { return vc->noticeView() && vc->noticeView()->statusText() == "充值失败"; },
                                std::chrono::seconds(10)));
    EXPECT_FALSE(NBPayClient::defaultService().isCashierShown());
    EXPECT_TRUE(successes.empty() && failures.empty());
    test::Pointer pointer(*window.overlay);
    ASSERT_TRUE(pointer.clickOn(vc->noticeView()->gameButton()));
    ASSERT_TRUE(test::pumpUntil([] { return !NBPayVC::current(); }));
    expectOneOutcome("充值失败", "1", "6");
}

// Status 11 settles the order without a payment; a refusal whose message is "11" is a refusal.
TEST_F(CheckoutStandInTest, FreeOrderGoesStraightToSuccessAndAMessageCannotFakeIt)
{
    struct Case {
        const char* reply;
        bool free;
    };
    const Case cases[] = {
        {R"({"path": "AlipayappBillion/apppay", "reply": {"json": {"z": 11, "b": ""}}})", true},
        {R"({"path": "AlipayappBillion/apppay", "reply": {"json": {"z": 0, "b": "11"}}})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        control("scenario", payWays("1"));
        NBPayVC* vc = open("6");
        ASSERT_TRUE(vc);
        selectCode(*vc, 5);
        control("script", c.reply);
        vc->doPay();
        if (c.free) {
            ASSERT_TRUE(test::pumpUntil([&] { return vc->noticeView() != nullptr; }));
            EXPECT_EQ(vc->noticeView()->statusText(), "支付成功");
            // No payment was asked for.
            EXPECT_TRUE(received("pay/cashier").empty());
            vc->noticeView()->doCancel();
            ASSERT_TRUE(test::pumpUntil([] { return !NBPayVC::current(); }));
            ASSERT_EQ(successes.size(), 1u);
            EXPECT_EQ(successes[0].message, "支付成功");
        } else {
            ASSERT_TRUE(test::pumpUntil([&] { return !failures.empty(); }));
            EXPECT_EQ(failures[0].message, "无法通知服务器");
            EXPECT_EQ(failures[0].code, "3");
            EXPECT_TRUE(toasted("11"));
            EXPECT_FALSE(vc->noticeView());
            EXPECT_TRUE(vc->isPayEnabled());
            NBPayVC::closeCurrent();
        }
    }
}

// A balance payment whose answer never comes (the request went out and timed out) may have
// been charged: 立即支付 and every choice of what is due stay off, the result view says the
// payment is being confirmed, and the balance the service reports settles it. A fall by what
// was due is paid; no fall by the end of the asking is unconfirmed, never a failure. The order
// request goes out once either way.
TEST_F(CheckoutStandInTest, ABalancePaymentWhoseAnswerIsLostIsSettledFromTheBalanceAndNeverOfferedAgain)
{
    struct Case {
        const char* name;
        // The coins the service reports once the request came (1280 before; 6 yuan is 60).
        const char* coinsAfter;
        const char* heard;
        const char* failureCode;
    };
    const Case cases[] = {
        {"charged", "1220", NBCheckoutOrders::kPaidText, ""},
        {"the records cannot tell", "1280", NBCheckoutOrders::kUnconfirmedText, NBCheckoutOrders::kUnconfirmedCode},
    };
    const char* path = "TtbpayBillion/ttbnew";
    EncodedRequestChannel::sharedInstance().setTimeout(std::chrono::milliseconds(400));
    NBPayPolling::setMaxRequests(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        control("scenario", payWays("1"));
        NBPayVC* vc = open("6");
        ASSERT_TRUE(vc);
        selectCode(*vc, 1);
        holdAnswers(path, R"({"z": 1, "b": "S1", "c": "支付成功"})");
        const size_t sent = received(path).size();
        vc->doPay();
        ASSERT_TRUE(test::pumpUntil([&] { return received(path).size() == sent + 1; }));
        std::string after = payWays("1");
        after.replace(after.find("1280"), 4, c.coinsAfter);
        control("scenario", after);

        ASSERT_TRUE(test::pumpUntil([&] { return vc->noticeView() != nullptr; }));
        EXPECT_FALSE(vc->isPayEnabled());
        vc->selectRow(1);
        vc->goToCoupons();
        EXPECT_EQ(vc->selectedIndex(), 0);
        EXPECT_FALSE(vc->coupons());
        // The result view says how it ended; the game hears it as the player leaves.
        ASSERT_TRUE(test::pumpUntil([&] { return vc->noticeView() && vc->noticeView()->statusText() == c.heard; }));
        EXPECT_TRUE(successes.empty() && failures.empty());
        vc->noticeView()->doCancel();
        ASSERT_TRUE(test::pumpUntil([&] { return !successes.empty() || !failures.empty(); }));
        expectOneOutcome(c.heard, c.failureCode, "6");
        EXPECT_FALSE(NBPayVC::current());
        EXPECT_EQ(received(path).size(), sent + 1);
        release(path);
        NBPayVC::closeCurrent();
    }
    EncodedRequestChannel::sharedInstance().setTimeout(EncodedRequestChannel::defaultTimeout);
    NBPayPolling::setMaxRequests(NBPayPolling::kMaxRequests);
}

// An order is its account's: a logout takes its checkout away before anything else shows. An
// order that cannot have been charged hears cancelled; a balance payment out hears what the
// service finally says, asked under its own account; nothing is bought while nobody is logged
// in, and the floating button stays away.
TEST_F(CheckoutStandInTest, ALogoutEndsTheAccountsCheckoutAndNothingIsBoughtForNobody)
{
    const char* path = "TtbpayBillion/ttbnew";
    struct Case {
        const char* name;
        bool paymentOut;
        const char* heard;
        const char* failureCode;
    };
    const Case cases[] = {
        {"choosing", false, NBPayVC::kCancelledText, NBCheckoutOrders::kCancelledCode},
        {"a balance payment out", true, NBCheckoutOrders::kPaidText, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NBAccountSession::loggedIn();
        control("scenario", payWays("1"));
        NBPayVC* vc = open("6");
        ASSERT_TRUE(vc);
        selectCode(*vc, 1);
        const size_t sent = received(path).size();
        if (c.paymentOut) {
            holdAnswers(path, R"({"z": 1, "b": "S1", "c": "支付成功"})");
            vc->doPay();
            ASSERT_TRUE(test::pumpUntil([&] { return received(path).size() == sent + 1; }));
        }
        NBScreenHost::loggedOut();
        EXPECT_FALSE(NBPayVC::current());
        EXPECT_FALSE(NBHelperButton::shared()->isVisible());

        std::vector<Outcome> refused;
        EXPECT_FALSE(buyTwelveInto(refused));
        ASSERT_TRUE(test::pumpUntil([&] { return !refused.empty(); }));
        EXPECT_EQ(refused[0].message, NBCheckoutOrders::kNoAccountText);

        if (c.paymentOut)
            release(path);
        ASSERT_TRUE(test::pumpUntil([&] { return !successes.empty() || !failures.empty(); }));
        expectOneOutcome(c.heard, c.failureCode, "6");
        EXPECT_EQ(received(path).size(), sent + (c.paymentOut ? 1 : 0));
        for (const auto& order : received(path))
            EXPECT_EQ(order.at("f"), "player");
        EXPECT_FALSE(NBHelperButton::shared()->isVisible());
        NBPayVC::closeCurrent();
    }
    NBAccountSession::loggedIn();
}

} // namespace
