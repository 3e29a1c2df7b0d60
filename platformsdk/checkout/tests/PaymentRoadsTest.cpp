// The payment roads against the stand-in platform server under Xvfb: the bridge's results,
// app payment through the stand-in cashier and back through our return address, the WeChat
// web payment page with its Referer as the stand-in sees it, the coin top-up page with its
// amounts, and the result view.

#include "platformsdk/checkout/NBPayClient.h"
#include "platformsdk/checkout/NBPayNoticeView.h"
#include "platformsdk/checkout/NBPayPlug.h"
#include "platformsdk/checkout/NBPayPolling.h"
#include "platformsdk/checkout/NBSuPtbVC.h"
#include "platformsdk/checkout/NBWebPayVC.h"
#include "platformsdk/ui/tests/support/Pointer.h"
#include "platformsdk/ui/tests/support/ShownWidgets.h"
#include "platformsdk/checkout/WebPane.h"
#include "platformsdk/core/NBValue.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/ui/NavController.h"
#include "platformsdk/ui/NBWebFailureView.h"
#include "platformsdk/ui/NorbSDK.h"
#include "platformsdk/ui/tests/support/StandInFixture.h"
#include "tools/testing/GtkTesting.h"

#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/window.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace tolvan;

namespace {

// Also the size requested for the navigation controller, so the pages fill the test window.
constexpr int W = 640;
constexpr int H = 720;
constexpr const char* kReferer = "pay.norbel.test";

// One call of the bridge's callback, copied so that a test can look at it after the callback has
// returned. An empty error means the bridge passed none.
struct Result {
    unsigned payWay = 0;
    std::string message;
    std::optional<NBPayError> error;
};

class PaymentRoadsTest : public test::StandInFixture {
protected:
    // GTEST_SKIP returns from here at once, so without a display nav stays null. TearDown still
    // runs then, which is why it tests nav before touching it.
    void SetUp() override
    {
        setenv("TOLVAN_PLATFORM_REFERER_HOST", kReferer, 1);
        if (!openWindow(W, H))
            GTEST_SKIP() << "no display";
        ShareVale::sharedInstance().setUserName(std::string("player"));
        nav = std::make_unique<NavController>();
        nav->widget().set_size_request(W, H);
        window.host->add(LayerHost::Layer::Presented, nav->widget());
    }

    // Undoes what outlives a test, the process-wide state first and then the widgets of this test.
    void TearDown() override
    {
        // The client is a shared instance, so a cashier left open by a failed assertion would
        // otherwise be found by the next test.
        NBPayClient::defaultService().closeCashier();
        // The bridge keeps its callback for the process: drop ours.
        NBPayPlug& plug = NBPayPlug::sharedInstance();
        // Way 1 is not app payment, so doPay replaces the callback without opening a cashier. With
        // kAppPayment still set, the same call would start a payment. The old callback captures
        // locals of a finished test by reference, so it must not stay.
        plug.setPayWay(1);
        plug.doPay(nullptr);
        plug.setPayWay(NBPayPlug::kAppPayment);
        // The interval is static, and several tests shorten it to 20 or 100 ms.
        NBPayPolling::setInterval(NBPayPolling::kInterval);
        if (nav) {
            window.host->remove(nav->widget());
            // The condition is false throughout, so this simply runs the main loop for 50 ms. Work
            // already queued for the pages is handled while the controller still exists; it is
            // destroyed after that.
            test::pumpUntil([] { return false; }, std::chrono::milliseconds(50));
            nav.reset();
        }
    }

    // The fields of each request the stand-in received on `path`, in order.
    static std::vector<PlistValue> received(const std::string& path)
    {
        // A reply that is no array gives an empty list, so "nothing was received" and "nothing
        // could be read" look the same to a caller that checks for empty.
        std::vector<PlistValue> found;
        PlistValue all = control("requests");
        // The two branches of the conditional differ in kind, so it yields a copy of the array,
        // and the range-for keeps that copy alive for the whole loop.
        for (const PlistValue& r : all.array() ? *all.array() : PlistValue::Array()) {
            if (r.find("path") && r.find("path")->toString() == path)
                found.push_back(r);
        }
        return found;
    }

    // The parameter names in the order they were sent, repeats included, so that a test can
    // compare the order as well as the set. The request must have a "params" array of name and
    // value pairs; it is dereferenced unchecked.
    static std::vector<std::string> keys(const PlistValue& request)
    {
        std::vector<std::string> names;
        for (const PlistValue& pair : *request.find("params")->array())
            names.push_back(pair.array()->at(0).toString());
        return names;
    }

    // The value of the first pair with this name. A missing field gives "(absent)" and not an
    // empty string, so that a parameter sent empty can be told from one not sent.
    static std::string field(const PlistValue& request, const std::string& key)
    {
        for (const PlistValue& pair : *request.find("params")->array()) {
            if (pair.array()->at(0).toString() == key)
                return NBValue::textValue(pair.array()->at(1));
        }
        return "(absent)";
    }

    // Whether a layer of the host shows this text (a toast, a card).
    bool shows(const std::string& text)
    {
        // Searches a widget tree depth first for a label with exactly this text. It is a
        // std::function because the lambda has to call itself by name. Visibility is not tested: a
        // label that is in the tree but hidden counts too.
        std::function<bool(Gtk::Widget*)> find = [&](Gtk::Widget* widget) {
            if (auto* label = dynamic_cast<Gtk::Label*>(widget); label && label->get_text() == text)
                return true;
            if (auto* container = dynamic_cast<Gtk::Container*>(widget)) {
                for (Gtk::Widget* child : container->get_children()) {
                    if (find(child))
                        return true;
                }
            }
            return false;
        };
        for (Gtk::Widget* layer : window.host->layers()) {
            // The layer of the navigation controller is left out, so a page that happens to
            // contain the same words cannot pass for a toast or a card.
            if (layer != &nav->widget() && find(layer))
                return true;
        }
        return false;
    }

    // A top-up page on the stack, its first balance shown.
    NBSuPtbVC& openTopUp(std::function<void(const std::string&)> refreshed = nullptr)
    {
        auto page = std::make_unique<NBSuPtbVC>();
        page->setDataDic(PlistValue(PlistValue::Dict{{"avatar", PlistValue("")}, {"money", PlistValue("88")}}));
        // Set before the push, so the first balance is reported as well. That is why the lists of
        // refreshed balances in the tests begin with "100".
        page->setDoRefreshBlock(std::move(refreshed));
        // The stack takes ownership and hands back a reference to the page just pushed, so the
        // cast to its real type holds. The reference is good while the page stays on the stack.
        auto& topUp = static_cast<NBSuPtbVC&>(nav->push(std::move(page)));
        // An EXPECT, because the ASSERT macros return without a value and cannot be used in a
        // function that returns a reference.
        EXPECT_TRUE(test::pumpUntil([&] { return topUp.balanceText() == "100"; }));
        return topUp;
    }

    // The cashier, its page loaded.
    WebPane* cashier()
    {
        NBPayClient& client = NBPayClient::defaultService();
        // The outcome of the wait is dropped: when time runs out, the caller gets a null pane or
        // one still loading. Callers check for null before they use it.
        test::pumpUntil([&] {
            return client.cashierPane() && client.cashierPane()->loadState() == WebPane::LoadState::Finished;
        });
        return client.cashierPane();
    }

    // The overlay has to sit inside a Gtk::Window already, which openWindow sees to; the cast is
    // not checked.
    Gtk::Window& toplevel() { return *static_cast<Gtk::Window*>(window.overlay->get_toplevel()); }

    // The window loses and regains the focus, as when the player switches apps and back.
    void switchAppsAndBack()
    {
        // First out, then in: a return needs a loss of focus before it. Each half waits up to two
        // seconds for the window's active state to follow, so that the two changes are not handled
        // as one.
        for (bool in : {false, true}) {
            GdkEvent* event = gdk_event_new(GDK_FOCUS_CHANGE);
            // gdk_event_free drops a reference to the event's window, so the event must own one.
            // Without g_object_ref the toplevel's GdkWindow would lose a reference with every
            // event sent.
            event->focus_change.window = GDK_WINDOW(g_object_ref(toplevel().get_window()->gobj()));
            event->focus_change.send_event = TRUE;
            event->focus_change.in = in;
            gtk_widget_send_focus_change(GTK_WIDGET(toplevel().gobj()), event);
            gdk_event_free(event);
            test::pumpUntil([&] { return toplevel().is_active() == in; }, std::chrono::seconds(2));
        }
    }

    // Owns the page stack. Null until SetUp has found a display.
    std::unique_ptr<NavController> nav;
};

// Feeds results to the bridge by hand, with no cashier involved, and compares the text and the
// error it hands to the callback.
TEST_F(PaymentRoadsTest, BridgeTurnsClientResultsIntoTextsAndErrors)
{
    // The first two fields are what the client reports; the other three are the text, the error's
    // domain and the error's code expected from them.
    struct Row {
        const char* status;
        const char* memo;
        const char* text;
        const char* domain;
        int64_t code;
    };
    // Status 6001 is told as a cancellation and has a domain of its own; 4000 is a plain failure.
    // The last row is a result without a status: it counts as a failure too, with code 0.
    const Row rows[] = {
        {"6001", "用户中途取消", "取消充值", "支付失败,用户取消支付", 6001},
        {"4000", "余额不足", "充值失败", "支付失败", 4000},
        {"", "", "充值失败", "支付失败", 0},
    };
    NBPayPlug& plug = NBPayPlug::sharedInstance();
    std::vector<Result> results;
    plug.setPayWay(1);
    plug.doPay([&](unsigned way, const std::string& message, const std::optional<NBPayError>& error) {
        results.push_back({way, message, error});
    });
    // Only app payment is carried out: any other way starts nothing.
    EXPECT_FALSE(NBPayClient::defaultService().isCashierShown());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.status);
        // Emptied for each row, so that the count below covers the two results of this row alone.
        results.clear();
        PlistValue dic(PlistValue::Dict{{"resultStatus", PlistValue(row.status)}, {"memo", PlistValue(row.memo)}});
        plug.setAlipayResultDic(dic);
        // The callback stays: a second result reaches it again.
        plug.setAlipayResultDic(dic);
        // ASSERT and not EXPECT, since results[0] is read next.
        ASSERT_EQ(results.size(), 2u);
        EXPECT_EQ(results[0].payWay, 1u);
        EXPECT_EQ(results[0].message, row.text);
        // The memo comes through unchanged as the third part of the error, even when it is empty.
        EXPECT_EQ(results[0].error, (NBPayError{row.domain, row.code, row.memo}));
        EXPECT_EQ(plug.alipayResultDic().find("memo")->toString(), row.memo);
    }
    // None of these statuses claims a payment, so the service must not have been asked to confirm
    // one.
    EXPECT_TRUE(received("Pay/getUserSuccess").empty());
}

TEST_F(PaymentRoadsTest, AppTopUpIsPaidThroughTheCashierAndConfirmedByTheService)
{
    std::vector<std::string> refreshed;
    NBSuPtbVC& page = openTopUp([&](const std::string& balance) { refreshed.push_back(balance); });
    // A new page has the preset with tag 10 and Alipay chosen, so pressing pay without touching
    // anything orders that preset, sent as "10".
    EXPECT_EQ(page.selectedPriceTag(), 10);
    EXPECT_EQ(page.payWay(), NBSuPtbVC::PayWay::Alipay);
    static_cast<Gtk::Button&>(page.payButton()).clicked();

    WebPane* pane = cashier();
    ASSERT_NE(pane, nullptr);
    std::vector<PlistValue> orders = received("Alipay/alipay");
    ASSERT_EQ(orders.size(), 1u);
    // Compared as an ordered list: a parameter added, dropped or moved makes this fail.
    EXPECT_EQ(keys(orders[0]), (std::vector<std::string>{"z", "b", "c", "os", "h", "j", "k"}));
    EXPECT_EQ(field(orders[0], "z"), "zfb");
    EXPECT_EQ(field(orders[0], "b"), "10");
    EXPECT_EQ(field(orders[0], "c"), "player");
    // The cashier was given the signed order and our return scheme.
    EXPECT_NE(pane->currentUri().find("scheme=NorbelAliPayScheme1001"), std::string::npos);
    // Read out of the signed order here and compared further down with the "x" of the confirmation
    // request, which shows that the bridge asked about this very order.
    std::string orderNumber = NBPayPlug::orderNumberOf(NBValue::textValue(NBPayPlug::sharedInstance().alipayInfo().signStr));
    EXPECT_FALSE(orderNumber.empty());

    pane->runJavaScript("document.getElementById('pay').click()");
    ASSERT_TRUE(test::pumpUntil([&] { return shows("充值成功"); }));
    EXPECT_FALSE(NBPayClient::defaultService().isCashierShown());
    // The service was asked about this order before the success was told.
    std::vector<PlistValue> asked = received("Pay/getUserSuccess");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(field(asked[0], "z"), "player");
    EXPECT_EQ(field(asked[0], "x"), orderNumber);
    // The opening 100 plus the preset of 10. The new balance needs another request, so it comes
    // some time after the success text.
    ASSERT_TRUE(test::pumpUntil([&] { return page.balanceText() == "110"; }));
    // Exactly two reports, the opening balance and the one after the payment: a repeated or
    // missing refresh would show here.
    EXPECT_EQ(refreshed, (std::vector<std::string>{"100", "110"}));
}

// A slow service: every answer about the paid top-up comes 3 s late, long after the next
// question, and only the answer to the last question has the payment. It is paid: the
// bridge waits for the answers on their way after its last question.
TEST_F(PaymentRoadsTest, AppTopUpConfirmedOnlyInTheLastLateAnswerIsPaid)
{
    // At 100 ms apart the 31 questions take about 3 s to send, and the answer to the last one
    // arrives about 3 s after that. The bridge has to outlast that gap.
    NBPayPolling::setInterval(std::chrono::milliseconds(100));
    std::vector<std::string> refreshed;
    NBSuPtbVC& page = openTopUp([&](const std::string& balance) { refreshed.push_back(balance); });
    static_cast<Gtk::Button&>(page.payButton()).clicked();
    WebPane* pane = cashier();
    ASSERT_NE(pane, nullptr);
    // One scripted reply for each question. For every i below kMaxRequests the "z" is 0, not paid;
    // the reply for i equal to kMaxRequests has 1.
    for (int i = 1; i <= NBPayPolling::kMaxRequests; ++i) {
        control("script", std::string(R"({"path": "Pay/getUserSuccess", "reply": {"json": {"z": )") +
                              (i == NBPayPolling::kMaxRequests ? "1" : "0") + R"(}, "delay_ms": 3000}})");
    }
    pane->runJavaScript("document.getElementById('pay').click()");
    // Waits for either text, so that a wrong outcome ends the wait at once and is reported by the
    // two checks below instead of by a timeout.
    ASSERT_TRUE(test::pumpUntil([&] { return shows("充值成功") || shows("充值失败"); }));
    EXPECT_TRUE(shows("充值成功"));
    EXPECT_FALSE(shows("充值失败"));
    // All questions were used and none was added while the late answers were awaited.
    EXPECT_EQ(received("Pay/getUserSuccess").size(), size_t(NBPayPolling::kMaxRequests));
    ASSERT_TRUE(test::pumpUntil([&] { return page.balanceText() == "110"; }));
    EXPECT_EQ(refreshed, (std::vector<std::string>{"100", "110"}));
}

// Both ways of leaving the cashier unpaid, played one after the other on the same page, which must
// remain usable after the first.
TEST_F(PaymentRoadsTest, CashierCancelAndFailureAreToldAndRefreshNothing)
{
    const std::pair<const char*, const char*> rows[] = {{"cancel", "取消充值"}, {"fail", "充值失败"}};
    NBSuPtbVC& page = openTopUp();
    for (const auto& [button, text] : rows) {
        SCOPED_TRACE(button);
        control("reset");
        static_cast<Gtk::Button&>(page.payButton()).clicked();
        WebPane* pane = cashier();
        ASSERT_NE(pane, nullptr);
        pane->runJavaScript(std::string("document.getElementById('") + button + "').click()");
        ASSERT_TRUE(test::pumpUntil([&] { return shows(text); }));
        EXPECT_FALSE(NBPayClient::defaultService().isCashierShown());
        // A request sent by mistake needs time to arrive, so the test lets 300 ms pass before it
        // looks for none.
        test::pumpUntil([] { return false; }, std::chrono::milliseconds(300));
        EXPECT_TRUE(received("Pay/getUserSuccess").empty());
        EXPECT_TRUE(received("Ttbpay/getZUV").empty());
    }
}

TEST_F(PaymentRoadsTest, PaidResultByAddressAloneIsNotTakenAsPayment)
{
    // With 20 ms between them, all 31 questions are over in well under a second.
    NBPayPolling::setInterval(std::chrono::milliseconds(20));
    NBSuPtbVC& page = openTopUp();
    std::vector<Result> results;
    static_cast<Gtk::Button&>(page.payButton()).clicked();
    // Waiting for the cashier makes sure that the order exists before the address is opened, so
    // there is something the service can be asked about.
    ASSERT_NE(cashier(), nullptr);
    // Anyone can open the application with our scheme; nothing was paid at the cashier.
    NBPayPlug::sharedInstance().doPay([&](unsigned way, const std::string& message, const std::optional<NBPayError>& error) {
        results.push_back({way, message, error});
    });
    NorbSDK::handleOpenURL("NorbelAliPayScheme1001://safepay/?resultStatus=9000&memo=ok");
    ASSERT_TRUE(test::pumpUntil([&] { return !results.empty(); }));
    // The same text and domain as an ordinary failure, in spite of the "9000" in the address.
    EXPECT_EQ(results[0].message, "充值失败");
    ASSERT_TRUE(results[0].error);
    EXPECT_EQ(results[0].error->domain, "支付失败");
    // Asked as the checkout asks: 31 times before the payment counts as failed.
    EXPECT_EQ(received("Pay/getUserSuccess").size(), size_t(NBPayPolling::kMaxRequests));
    EXPECT_EQ(page.balanceText(), "100");
}

// The web road: the top-up page pushes a payment page, the player pays on it, and the return of
// the focus closes it and refreshes the balance.
TEST_F(PaymentRoadsTest, WeChatTopUpOpensItsPageWithTheRefererAndReturnsWhenTheAppIsBack)
{
    std::vector<std::string> refreshed;
    NBSuPtbVC& page = openTopUp([&](const std::string& balance) { refreshed.push_back(balance); });
    static_cast<Gtk::Button&>(page.wayButton(NBSuPtbVC::PayWay::WeChat)).clicked();
    EXPECT_EQ(page.wayIconName(NBSuPtbVC::PayWay::WeChat), NBSuPtbVC::kWaySelectedImage);
    EXPECT_EQ(page.wayIconName(NBSuPtbVC::PayWay::Alipay), NBSuPtbVC::kWayNormalImage);
    // Focus in the field drops the chosen preset, so the typed text is what counts as the amount.
    page.priceField().grab_focus();
    page.setCustomText("9.99");
    static_cast<Gtk::Button&>(page.payButton()).clicked();

    // Depth 2 is the payment page on top of the top-up page. It appears after the order has been
    // answered, hence the wait.
    ASSERT_TRUE(test::pumpUntil([&] { return nav->depth() == 2; }));
    auto* web = dynamic_cast<NBWebPayVC*>(nav->top());
    ASSERT_NE(web, nullptr);
    EXPECT_EQ(nav->barTitle(), "微信支付");
    EXPECT_TRUE(web->isGFWXH5());
    std::vector<PlistValue> orders = received("Wxh5ptb/wxpay");
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(field(orders[0], "z"), "wx");
    // Exactly what was typed.
    EXPECT_EQ(field(orders[0], "b"), "9.99");

    ASSERT_TRUE(test::pumpUntil([&] { return web->webView().loadState() == WebPane::LoadState::Finished; }));
    EXPECT_FALSE(web->isIndicatorSpinning());
    std::vector<PlistValue> loads = received("pay/page");
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(NBValue::textValue(*loads[0].find("referer")), std::string(kReferer) + "://");
    web->webView().runJavaScript("document.getElementById('pay').click()");
    ASSERT_TRUE(test::pumpUntil([&] { return !received("pay/page/pay").empty(); }));

    switchAppsAndBack();
    ASSERT_TRUE(test::pumpUntil([&] { return nav->depth() == 1; }));
    // 100 plus the typed 9.99; the cents survive the whole way from the field to the balance.
    ASSERT_TRUE(test::pumpUntil([&] { return page.balanceText() == "109.99"; }));
    EXPECT_EQ(refreshed, (std::vector<std::string>{"100", "109.99"}));
}

// The payment page alone, without a top-up page as its owner. It reports each return through its
// callback and leaves it to the owner to take it off the stack.
TEST_F(PaymentRoadsTest, WebPaymentPageCallsItsOwnerOnEveryReturnAndNeverLeavesByItself)
{
    // A page underneath, so that the payment page could be popped: if it left by itself, top()
    // would show it.
    nav->push(std::make_unique<Page>());
    auto owned = std::make_unique<NBWebPayVC>();
    // The reference is taken before the move. Moving the unique_ptr does not move the page, so it
    // stays good while the stack owns the page.
    NBWebPayVC& web = *owned;
    web.setUrl(server->url("/sdkapicoupon2/Agreement/rw"));
    web.setTitle("支付");
    nav->push(std::move(owned));
    ASSERT_TRUE(test::pumpUntil([&] { return web.webView().loadState() == WebPane::LoadState::Finished; }));
    // Not a WeChat address: no Referer of ours.
    std::vector<PlistValue> loads = received("Agreement/rw");
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_TRUE(loads[0].find("referer")->isNull());

    // Without a callback the back item does nothing.
    nav->pressBack();
    EXPECT_EQ(nav->top(), &web);
    int calls = 0;
    web.setWebViewCallBack([&](NBWebPayVC& page) {
        EXPECT_EQ(&page, &web);
        ++calls;
    });
    switchAppsAndBack();
    switchAppsAndBack();
    // One call for each pair of focus out and focus in, not one for each event.
    EXPECT_EQ(calls, 2);
    nav->pressBack();
    // Once a callback is set, the back item goes through it as well, and the page still stays on
    // top.
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(nav->top(), &web);
}

// A port on which nothing listens.
int closedPort()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so the port is 0 and bind lets the kernel choose a free one.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    // Reads back the port the kernel chose. The socket was never told to listen, and once it is
    // closed a connection to that port on the loopback address is refused at once.
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

// A refused connection, so the load fails quickly and without any server. The page must then show
// its own text and a button that leads out through the callback.
TEST_F(PaymentRoadsTest, WebPaymentPageThatCannotLoadSaysSoInItsOwnWordsAndLeadsBack)
{
    nav->push(std::make_unique<Page>());
    auto owned = std::make_unique<NBWebPayVC>();
    NBWebPayVC& web = *owned;
    web.setUrl("http://127.0.0.1:" + std::to_string(closedPort()) + "/pay/page?order=1");
    web.setTitle("收银台");
    int calls = 0;
    web.setWebViewCallBack([&](NBWebPayVC&) { ++calls; });
    nav->push(std::move(owned));
    ASSERT_TRUE(test::pumpUntil([&] { return web.webView().loadState() == WebPane::LoadState::Failed; }));
    // The indicator is waited for separately, as it need not have stopped by the time the load
    // state turns to Failed.
    EXPECT_TRUE(test::pumpUntil([&] { return !web.isIndicatorSpinning(); }));
    // The SDK's words, not the engine's error page.
    EXPECT_NE(test::findShown(web.widget(), [](Gtk::Widget& w) {
                  auto* label = dynamic_cast<Gtk::Label*>(&w);
                  return label && label->get_text() == "支付页面加载失败";
              }),
              nullptr);
    Gtk::Widget* back = test::shownButton(web.widget(), "返回");
    ASSERT_NE(back, nullptr);
    test::Pointer pointer(*window.overlay);
    ASSERT_TRUE(pointer.clickOn(*back));
    // The click itself may make the window active again, which is a return of its own.
    EXPECT_GE(calls, 1);
}

// The cashier when the service goes away, as the player meets it: confirming the payment after
// it left, or opening the cashier while its page is still on the way when it leaves. Both end
// in the SDK's failure view. Its "返回" uncovers the cashier's page where there is one, and
// otherwise leaves the cashier as the failed payment it is.
TEST_F(PaymentRoadsTest, CashierThatLosesTheServiceSaysSoAndLeadsBack)
{
    NBSuPtbVC& page = openTopUp();
    NBPayClient& client = NBPayClient::defaultService();
    test::Pointer pointer(*window.overlay);
    for (bool whileLoading : {false, true}) {
        SCOPED_TRACE(whileLoading ? "gone while the cashier loads" : "gone before 确认支付");
        // A stand-in of this test's own, to stop.
        auto own = std::make_unique<test::LocalServer>(std::vector<std::string>{
            "python3", test::LocalServer::sourcePath("tools/platformserver/server.py"), "--table", test::kWireTable});
        // Orders made from here on go to this round's server. The variable is set back to the
        // fixture's server after the loop, since it would otherwise name one that is gone.
        setenv("TOLVAN_PLATFORM_SERVICE_URL", own->url("/").c_str(), 1);
        // Searches the raw reply for the cashier's path. It reads own through a reference, so it
        // must not be called after own.reset().
        auto asked = [&] {
            std::string requests = HttpClient::sendBlocking({"GET", own->url("/__control/requests")}).body;
            return requests.find("pay/cashier") != std::string::npos;
        };
        // The answer is held back for 8 s, which leaves time to stop the server while the
        // cashier's page is still on its way.
        if (whileLoading) {
            HttpRequest script{"POST", own->url("/__control/script")};
            script.body = R"({"path": "pay/cashier", "reply": {"text": "late", "delay_ms": 8000}})";
            HttpClient::sendBlocking(script);
        }
        static_cast<Gtk::Button&>(page.payButton()).clicked();
        WebPane* pane = nullptr;
        if (whileLoading) {
            // The cashier being shown is not enough: its request must have reached the server, or
            // stopping the server would test a connection that was never made.
            ASSERT_TRUE(test::pumpUntil([&] { return client.isCashierShown() && asked(); }));
            pane = client.cashierPane();
        } else {
            pane = cashier();
            ASSERT_NE(pane, nullptr);
            ASSERT_EQ(pane->loadState(), WebPane::LoadState::Finished);
        }
        // Destroying the object stops the server. With the page already loaded nothing happens
        // yet; the click below then leads to an address that no longer answers.
        own.reset();
        if (!whileLoading)
            pane->runJavaScript("document.getElementById('pay').click()");

        ASSERT_TRUE(test::pumpUntil([&] { return pane->isFailureShown(); }));
        // Looked up by widget name across the whole overlay. The texts and the button are then
        // searched inside this view, so the same words elsewhere do not count.
        Gtk::Widget* failure = test::findShown(*window.overlay, [](Gtk::Widget& w) { return w.get_name() == "NBWebFailureView"; });
        ASSERT_NE(failure, nullptr);
        for (const char* text : {WebPane::kLoadFailedText, NBWebFailureView::kLoadFailedHint}) {
            EXPECT_NE(test::findShown(*failure, [&](Gtk::Widget& w) {
                          auto* label = dynamic_cast<Gtk::Label*>(&w);
                          return label && label->get_text() == text;
                      }),
                      nullptr)
                << text;
        }
        Gtk::Widget* back = test::shownButton(*failure, NBWebFailureView::kBackText);
        ASSERT_NE(back, nullptr);
        ASSERT_TRUE(pointer.clickOn(*back));
        // Here the cashier's page had loaded before the failure, so going back uncovers it and the
        // cashier stays open. The test closes it by hand, and the next round starts without one.
        if (!whileLoading) {
            ASSERT_TRUE(test::pumpUntil([&] { return !pane->isFailureShown(); }));
            EXPECT_TRUE(client.isCashierShown());
            EXPECT_NE(pane->currentUri().find("pay/cashier?"), std::string::npos) << pane->currentUri();
            client.closeCashier();
            continue;
        }
        // No page ever loaded, so there is nothing to uncover: going back ends the payment as
        // failed and closes the cashier.
        EXPECT_TRUE(test::pumpUntil([&] { return shows("充值失败"); }));
        EXPECT_FALSE(client.isCashierShown());
    }
    setenv("TOLVAN_PLATFORM_SERVICE_URL", server->url("/").c_str(), 1);
}

// The top-up's WeChat page whose page never came: a click at the middle of its failure view's
// "返回", where the page's indicator turned while it waited, takes the player back.
TEST_F(PaymentRoadsTest, TopUpWeChatPageThatNeverLoadedIsLeftByTheMiddleOfItsBackButton)
{
    NBSuPtbVC& page = openTopUp();
    test::Pointer pointer(*window.overlay);
    // With the pointer in the window it is the active one, so the click below is no return
    // from another application.
    pointer.moveTo(5, 5);
    // Waits at most two seconds and ignores the outcome, so a window that does not become active
    // does not stop the test here.
    test::pumpUntil([&] { return toplevel().is_active(); }, std::chrono::seconds(2));
    auto own = std::make_unique<test::LocalServer>(std::vector<std::string>{
        "python3", test::LocalServer::sourcePath("tools/platformserver/server.py"), "--table", test::kWireTable});
    setenv("TOLVAN_PLATFORM_SERVICE_URL", own->url("/").c_str(), 1);
    HttpRequest script{"POST", own->url("/__control/script")};
    // Holds the payment page back for 6 s. The order itself is not scripted and is answered
    // normally, so the page is pushed and then waits for its content.
    script.body = R"({"path": "pay/page", "reply": {"text": "late", "delay_ms": 6000}})";
    HttpClient::sendBlocking(script);
    ASSERT_TRUE(pointer.clickOn(page.wayButton(NBSuPtbVC::PayWay::WeChat)));
    ASSERT_TRUE(pointer.clickOn(page.payButton()));
    // Both must be true before the server is stopped: the page is on the stack, and its request is
    // on its way.
    ASSERT_TRUE(test::pumpUntil([&] {
        return nav->depth() == 2 &&
               HttpClient::sendBlocking({"GET", own->url("/__control/requests")}).body.find("pay/page") != std::string::npos;
    }));
    auto* web = dynamic_cast<NBWebPayVC*>(nav->top());
    ASSERT_NE(web, nullptr);
    EXPECT_TRUE(web->isIndicatorSpinning());
    own.reset();
    ASSERT_TRUE(test::pumpUntil([&] { return web->isFailureShown(); }));
    // Gives the failure view 300 ms to be laid out, so that the click is aimed at where the button
    // ends up.
    test::pumpUntil([] { return false; }, std::chrono::milliseconds(300));
    Gtk::Widget* back = test::shownButton(web->widget(), NBWebFailureView::kBackText);
    ASSERT_NE(back, nullptr);
    ASSERT_TRUE(pointer.clickOn(*back));
    EXPECT_TRUE(test::pumpUntil([&] { return nav->depth() == 1; }, std::chrono::seconds(5)));
    setenv("TOLVAN_PLATFORM_SERVICE_URL", server->url("/").c_str(), 1);
}

// The pane used directly, without a page around it. Two addresses with other schemes are refused
// by load itself; the third is accepted and runs into its limit of 500 ms.
TEST_F(PaymentRoadsTest, WebPaneGivesUpAfterItsTimeLimitAndRefusesOtherSchemes)
{
    // The service never answers until the pane has given up: however late a loaded machine
    // runs the pane's time limit, no answer can come first.
    control("script", R"({"path": "pay/slow", "reply": {"text": "late", "hold": true}})");
    WebPane pane;
    window.host->add(LayerHost::Layer::Presented, pane.widget());
    std::vector<WebPane::LoadState> ends;
    pane.setLoadHandler([&](WebPane::LoadState state) { ends.push_back(state); });
    EXPECT_FALSE(pane.load({"file:///etc/passwd", {}, {}}));
    EXPECT_FALSE(pane.load({"javascript:alert(1)", {}, {}}));
    ASSERT_TRUE(pane.load({server->url("/sdkapicoupon2/pay/slow"), {}, std::chrono::milliseconds(500)}));
    ASSERT_TRUE(test::pumpUntil([&] { return !ends.empty(); }));
    // Exactly one end was reported. The two refused addresses did not reach the handler, and the
    // failure was told once.
    EXPECT_EQ(ends, std::vector<WebPane::LoadState>{WebPane::LoadState::Failed});
    EXPECT_TRUE(pane.isFailureShown());
    release("pay/slow");
    // The pane lives on the stack of this test, so its widget is taken out of the host before it
    // is destroyed.
    window.host->remove(pane.widget());
}

TEST_F(PaymentRoadsTest, TopUpAmounts)
{
    // What a typed amount is sent as; empty: refused with "请输入有效金额" before any request.
    const std::pair<const char*, std::optional<std::string>> rows[] = {
        {"9.99", "9.99"}, {"25", "25"}, {"0.5", "0.5"}, {"10.", "10"}, {"007", "7"},
        {"1.2.3", std::nullopt}, {".", std::nullopt}, {"abc", std::nullopt}, {"", std::nullopt},
        {"0", std::nullopt}, {"0.00", std::nullopt}, {"9.999", std::nullopt}, {"-5", std::nullopt},
        {"1e3", std::nullopt}, {" 5", std::nullopt},
    };
    // The rows show the rules: a trailing point goes ("10." gives "10"), leading zeros go ("007"
    // gives "7"), up to two decimals are kept as typed ("9.99") and three are refused ("9.999").
    // Zero in any form, signs, exponents and spaces are refused.
    for (const auto& [text, sent] : rows) {
        SCOPED_TRACE(text);
        EXPECT_EQ(NBSuPtbVC::customAmount(text), sent);
    }

    NBSuPtbVC& page = openTopUp();
    EXPECT_EQ(page.priceBorderColor(10), NBSuPtbVC::kSelectedBorder);
    // The argument is the button's tag, not an amount: tag 14 is the preset that sends "500".
    static_cast<Gtk::Button&>(page.priceButton(14)).clicked();
    EXPECT_EQ(page.money(), "500");
    EXPECT_EQ(page.priceBorderColor(14), NBSuPtbVC::kSelectedBorder);
    EXPECT_NE(page.priceBorderColor(10), NBSuPtbVC::kSelectedBorder);
    // Typing an amount of one's own leaves no preset chosen.
    page.priceField().grab_focus();
    EXPECT_FALSE(page.selectedPriceTag());
    EXPECT_NE(page.priceBorderColor(14), NBSuPtbVC::kSelectedBorder);
    page.setCustomText("1.2.3");
    static_cast<Gtk::Button&>(page.payButton()).clicked();
    // Checked without running the main loop first: the refusal is told during the click, before
    // any request could go out.
    EXPECT_TRUE(shows("请输入有效金额"));
    EXPECT_FALSE(page.isHudShown());
    test::pumpUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_TRUE(received("Alipay/alipay").empty());

    // Choosing a preset empties the field; the preset is sent as its text.
    static_cast<Gtk::Button&>(page.priceButton(14)).clicked();
    EXPECT_EQ(page.priceField().get_text(), "");
    static_cast<Gtk::Button&>(page.payButton()).clicked();
    // The refused amount left no order behind, so the first one found here belongs to the preset.
    ASSERT_TRUE(test::pumpUntil([&] { return !received("Alipay/alipay").empty(); }));
    EXPECT_EQ(field(received("Alipay/alipay")[0], "b"), "500");
}

// The service refuses both requests with "z" 0. The page must keep the balance it was given and
// tell the player the service's own words.
TEST_F(PaymentRoadsTest, RefusedOrderAndFailedBalanceRequestKeepThePageAsItWas)
{
    // Scripted before the page is made, since pushing the page sends the balance request. The
    // refusal carries "500" in "b", so a page that read "b" without looking at "z" would show 500
    // and not 88.
    control("script", R"({"path": "Ttbpay/getZUV", "reply": {"json": {"z": 0, "b": "500"}}})");
    control("script", R"({"path": "Alipay/alipay", "reply": {"json": {"z": 0, "b": "<b>充值通道维护中</b>"}}})");
    auto owned = std::make_unique<NBSuPtbVC>();
    owned->setDataDic(PlistValue(PlistValue::Dict{{"money", PlistValue("88")}}));
    NBSuPtbVC& page = static_cast<NBSuPtbVC&>(nav->push(std::move(owned)));
    ASSERT_TRUE(test::pumpUntil([&] { return !received("Ttbpay/getZUV").empty(); }));
    test::pumpUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(page.balanceText(), "88");
    EXPECT_EQ(page.userNameText(), "player");

    static_cast<Gtk::Button&>(page.payButton()).clicked();
    EXPECT_TRUE(page.isHudShown());
    // get_text returns a label's text without its markup. Finding the tags in it shows that the
    // service's text was displayed as plain characters and not parsed as markup.
    ASSERT_TRUE(test::pumpUntil([&] { return shows("<b>充值通道维护中</b>"); }));
    EXPECT_FALSE(page.isHudShown());
    EXPECT_FALSE(NBPayClient::defaultService().isCashierShown());
}

// The result card on its own in a box, with no bridge behind it: its text, its two buttons and
// what they pass on.
TEST_F(PaymentRoadsTest, ResultViewShowsItsStatusAndForwardsItsButtons)
{
    NBPayNoticeView notice;
    Gtk::Box holder;
    // The parent of the card tells whether it is still in place: the box while it is shown, null
    // once it has removed itself.
    holder.add(notice.widget());
    notice.setStatusText("<i>充值失败</i>");
    EXPECT_EQ(notice.statusText(), "<i>充值失败</i>");
    notice.setPayStatus("充值失败");
    notice.setPayError(NBPayError{"支付失败", 4000, "余额不足"});

    // Without actions the buttons do nothing and the card stays.
    static_cast<Gtk::Button&>(notice.gameButton()).clicked();
    static_cast<Gtk::Button&>(notice.boxButton()).clicked();
    EXPECT_EQ(notice.widget().get_parent(), &holder);

    std::vector<std::string> calls;
    auto record = [&](const char* name) {
        // The name is captured by value because the parameter is gone when record returns; calls
        // and notice outlive the closures and are captured by reference. Each call notes whether
        // the card was still in its parent at that moment.
        return [&, name](const std::optional<NBPayError>& error, const std::string& status) {
            calls.push_back(std::string(name) + ":" + status + ":" + (error ? error->domain : "none") + ":" +
                            (notice.widget().get_parent() ? "shown" : "removed"));
        };
    };
    notice.setGoToGameBlock(record("game"));
    notice.setGoToApplyBlock(record("box"));
    // The box button goes first because it leaves the card in place. The game button removes the
    // card before it calls its action, which is why its entry ends in "removed".
    static_cast<Gtk::Button&>(notice.boxButton()).clicked();
    static_cast<Gtk::Button&>(notice.gameButton()).clicked();
    EXPECT_EQ(calls, (std::vector<std::string>{"box:充值失败:支付失败:shown", "game:充值失败:支付失败:removed"}));

    notice.setPayError(std::nullopt);
    notice.setPayStatus("充值成功");
    calls.clear();
    // Cancelling takes the same way as the game button. With the error cleared the entry reads
    // "none", and the card has been out of its parent since the click above.
    notice.doCancel();
    EXPECT_EQ(calls, (std::vector<std::string>{"game:充值成功:none:removed"}));
}

} // namespace
