// The checkout's order model played against the real screens in a window under Xvfb: the
// checkout page, its pay ways, the payment bridge and the cashier of the stand-in payment
// client, the web payment page, the result view and the asking about a payment, with the
// service played by the model through the request channel. The same events and promises as
// the order book's model (CheckoutOrdersModelTest), on fewer and shorter sequences, since each
// step here builds and draws screens: what it checks is that the screens carry the book's
// verdicts out, and that the screen drawn on top is the one that takes the player's input.
//
// TOLVAN_CHECKOUT_MODEL_SEED and TOLVAN_CHECKOUT_MODEL_RUNS replay random runs;
// TOLVAN_CHECKOUT_MODEL_EVENTS plays one sequence in their place.

#include "platform/MainThread.h"
#include "platformsdk/checkout/NBCheckoutOrder.h"
#include "platformsdk/checkout/NBCheckoutOrders.h"
#include "platformsdk/checkout/NBPayClient.h"
#include "platformsdk/checkout/NBPayNoticeView.h"
#include "platformsdk/checkout/NBPayPlug.h"
#include "platformsdk/checkout/NBPayPolling.h"
#include "platformsdk/checkout/NBPayVC.h"
#include "platformsdk/checkout/NBWebPayVC.h"
#include "platformsdk/checkout/WebPane.h"
#include "platformsdk/checkout/tests/support/CheckoutModel.h"
#include "platformsdk/core/EncodedRequestChannel.h"
#include "platformsdk/core/NBJson.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/ui/NBHelperButton.h"
#include "platformsdk/ui/NavController.h"
#include "platformsdk/ui/NorbSDK.h"
#include "platformsdk/ui/tests/support/ShownWidgets.h"
#include "platformsdk/ui/tests/support/StandInFixture.h"

#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/overlay.h>
#include <gtkmm/revealer.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>

using namespace tolvan;
using namespace tolvan::test::model;

namespace {

// The pay ways the model pays by: coins, the app payment and the web payment.
constexpr const char* kPayWays = R"({"code": 1, "msg": "", "zuv": "100000", "djq": 0, "starcoin": 0,
    "discount": 1, "billion": false, "b_discount": "1", "coupon": false,
    "data": [{"z": 1, "b": "平台币", "c": "0"}, {"z": 5, "b": "支付宝", "c": "0"}, {"z": 6, "b": "微信支付", "c": "0"}]})";

// The sequence TOLVAN_CHECKOUT_MODEL_EVENTS names ("Buy,PayBalance,Back,OrderOk"), if any.
std::optional<std::vector<Event>> givenEvents()
{
    const char* given = std::getenv("TOLVAN_CHECKOUT_MODEL_EVENTS");
    if (!given || !*given)
        return std::nullopt;
    std::vector<Event> events;
    std::stringstream list(given);
    for (std::string item; std::getline(list, item, ',');) {
        if (auto event = eventNamed(item))
            events.push_back(*event);
        else
            ADD_FAILURE() << "no event " << item;
    }
    return events;
}

uint64_t envNumber(const char* name, uint64_t fallback)
{
    const char* value = std::getenv(name);
    return value && *value ? std::strtoull(value, nullptr, 10) : fallback;
}

// A port that takes connections and never answers: the payment pages wait on it for the whole
// run, as pages still on their way.
class SilentPort {
public:
    SilentPort()
    {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(fd_, 64);
        socklen_t length = sizeof address;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~SilentPort() { close(fd_); }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// The real screens, the service through the request channel.
class WindowCheckout final : public CheckoutUnderTest {
public:
    explicit WindowCheckout(test::HostWindow& window) : window_(window)
    {
        EncodedRequestChannel::sharedInstance().setTransport(
            [this](const std::string& url, const NBParameters& p, EncodedRequestChannel::Success success,
                   EncodedRequestChannel::Failure failure) { request(url, p, std::move(success), std::move(failure)); });
    }

    ~WindowCheckout() override
    {
        // The bridge forgets the payment's callbacks without starting the last payment again.
        NBPayPlug::sharedInstance().setPayWay(NBPayPlug::kAppPayment + 1);
        NBPayPlug::sharedInstance().doPay(nullptr);
        NBPayVC::closeCurrent();
        NBPayClient::defaultService().closeCashier();
        MainThread::runPending();
        EncodedRequestChannel::sharedInstance().setTransport(nullptr);
    }

    bool buy(int n) override
    {
        bool opened = NBPayVC::loadToPayVCWithroleid("role-9", "server-3", Model::moneyOf(n), "cp-ext", "元宝", "60元宝",
                                                     model_->success(n), model_->failure(n));
        if (opened && NBPayVC::current())
            ids_[n] = NBPayVC::current()->orderId();
        drain();
        return opened;
    }

    void pay(Road road) override
    {
        NBPayVC* vc = NBPayVC::current();
        if (!vc)
            return;
        const unsigned code = road == Road::Balance ? 1 : road == Road::App ? 5 : 6;
        for (size_t i = 0; i < vc->rowCount(); ++i) {
            if (vc->codeAt(i) == code)
                vc->selectRow(i);
        }
        vc->doPay();
    }

    void back() override
    {
        NBPayVC* vc = NBPayVC::current();
        switch (top()) {
        case Top::Cashier:
            // The cashier's own "关闭".
            if (auto* close = dynamic_cast<Gtk::Button*>(test::shownButton(*window_.overlay, "关闭"))) {
                close->clicked();
            } else {
                NBPayClient::defaultService().closeCashier();
                NorbSDK::handleOpenURL(NBPayPlug::returnScheme() + "://safepay/?resultStatus=6001&memo=cancel");
            }
            break;
        case Top::WebPage:
            vc->navigation()->top()->popAction();
            break;
        case Top::Result:
            vc->noticeView()->doCancel();
            break;
        case Top::Checkout:
            vc->popAction();
            break;
        case Top::None:
            break;
        }
    }

    void cashierPays(int) override { cashierReturns("9000"); }
    void cashierFails() override { cashierReturns("4000"); }

    void drain() override
    {
        for (int i = 0; i < 3; ++i)
            MainThread::runPending();
    }

    Observed observe() override
    {
        Observed seen;
        NBPayVC* vc = NBPayVC::current();
        if (vc)
            seen.shown.push_back(Model::orderOfMoney(NBCheckoutOrder::current().money));
        // Every checkout standing on the screen, the one the page keeps as current or not.
        int standing = 0;
        for (Gtk::Widget* layer : window_.host->layers()) {
            if (layer->get_visible() && dynamic_cast<Gtk::Revealer*>(layer))
                ++standing;
        }
        for (int extra = int(seen.shown.size()); extra < standing; ++extra)
            seen.shown.push_back(0);
        seen.top = top();
        if (vc) {
            seen.payLooksLive = vc->isPayEnabled();
            seen.payWouldAct = NBCheckoutOrders::shared().stage(vc->orderId()) == NBCheckoutOrders::Stage::Choosing;
        }
        if (NBPayClient::defaultService().isCashierShown())
            seen.cashierFor = cashierOrder_;
        if (vc && vc->navigation() && dynamic_cast<NBWebPayVC*>(vc->navigation()->top()))
            seen.webPageFor = webOrder_;
        for (const auto& [n, id] : ids_) {
            if (NBPayVC::polling(id).isRunning())
                seen.confirming.insert(n);
        }
        drawing(seen);
        return seen;
    }

private:
    Top top() const
    {
        if (NBPayClient::defaultService().isCashierShown())
            return Top::Cashier;
        NBPayVC* vc = NBPayVC::current();
        if (!vc)
            return Top::None;
        if (vc->noticeView())
            return Top::Result;
        if (vc->navigation() && dynamic_cast<NBWebPayVC*>(vc->navigation()->top()))
            return Top::WebPage;
        return Top::Checkout;
    }

    // The layer of the host that holds `widget`.
    Gtk::Widget* layerOf(Gtk::Widget& widget) const
    {
        std::vector<Gtk::Widget*> layers = window_.host->layers();
        for (Gtk::Widget* at = &widget; at; at = at->get_parent()) {
            if (std::find(layers.begin(), layers.end(), at) != layers.end())
                return at;
        }
        return nullptr;
    }

    // A GTK 3 overlay draws the layers without a window of their own before those with one,
    // whatever their order, while the pointer goes to the layer on top: a screen on top whose
    // layer has no window is drawn under a shown screen that has one.
    void drawing(Observed& seen) const
    {
        NBPayClient& client = NBPayClient::defaultService();
        NBPayVC* vc = NBPayVC::current();
        if (!client.isCashierShown() || !vc)
            return;
        Gtk::Widget* cashier = layerOf(client.cashierPane()->widget());
        Gtk::Widget* checkout = layerOf(vc->widget());
        if (cashier && checkout && checkout->get_visible() && checkout->get_has_window() && !cashier->get_has_window()) {
            seen.drawnAsActs = false;
            seen.drawing = "the cashier's layer, which takes the pointer, has no window of its own and is drawn "
                           "under the checkout's";
        }
    }

    void cashierReturns(const char* status)
    {
        // What the cashier's page leads to once it is done: the cashier closes and the return
        // address reaches the facade.
        NBPayClient::defaultService().closeCashier();
        NorbSDK::handleOpenURL(NBPayPlug::returnScheme() + "://safepay/?resultStatus=" + status + "&memo=done");
    }

    static PlistValue json(const std::string& text) { return NBJson::parse(text); }

    void request(const std::string& url, const NBParameters& p, EncodedRequestChannel::Success success,
                 EncodedRequestChannel::Failure failure)
    {
        const std::string path = url.substr(url.find("sdkapicoupon2/") + 14);
        auto text = [&](const char* key) {
            const PlistValue* value = p.find(key);
            return value ? value->toString() : std::string();
        };
        if (path == NBPayVC::kPayWaysPath || path == "payxiao/getcoupons") {
            std::string reply = path == NBPayVC::kPayWaysPath ? kPayWays : R"({"code": 1, "data": []})";
            MainThread::post([success, reply] { success(json(reply)); });
            return;
        }
        auto answerWith = [success, failure](ModelService::Reply reply, const std::string& okJson,
                                             const std::string& refusedJson, const std::string& freeJson) {
            switch (reply) {
            case ModelService::Reply::Ok:
            case ModelService::Reply::Paid:
                success(json(okJson));
                break;
            case ModelService::Reply::Refused:
            case ModelService::Reply::NotYet:
                success(json(refusedJson));
                break;
            case ModelService::Reply::RefusedMinusOne:
                success(json(R"({"z": -1, "c": "系统繁忙"})"));
                break;
            case ModelService::Reply::Free:
                success(json(freeJson));
                break;
            case ModelService::Reply::Unreachable:
                failure(NBRequestError {"connection refused", 0, false, false});
                break;
            }
        };
        if (path == "TtbpayBillion/ttbnew" || path == "TtbpayBillion/djqpay" || path == "TtbpayBillion/starcoinpay") {
            // Coins travel as tenfold the yuan.
            int n = path == "TtbpayBillion/ttbnew" ? Model::orderOfMoney(text("p")) / 10 : Model::orderOfMoney(text("p"));
            model_->service.add({ModelService::Kind::Order, n, Road::Balance, [=](ModelService::Reply reply) {
                                     answerWith(reply, R"({"z": 1, "b": "S1", "c": "支付成功"})",
                                                R"({"z": 2, "c": "余额不足"})", "");
                                 }});
        } else if (path == "AlipayappBillion/apppay") {
            int n = Model::orderOfMoney(text("p"));
            model_->service.add({ModelService::Kind::Order, n, Road::App, [=, this](ModelService::Reply reply) {
                                     if (reply == ModelService::Reply::Ok)
                                         cashierOrder_ = n;
                                     answerWith(reply,
                                                R"({"z": 1, "b": "", "c": "signed&out_trade_no=M)" +
                                                    std::to_string(n) + R"(&sign=s"})",
                                                R"({"z": 0, "b": "下单失败"})", R"({"z": 11})");
                                 }});
        } else if (path == "Wxh5Billion/h5pay") {
            int n = Model::orderOfMoney(text("p"));
            numbers_[text("x")] = n;
            model_->service.add({ModelService::Kind::Order, n, Road::Web, [=, this](ModelService::Reply reply) {
                                     if (reply == ModelService::Reply::Ok)
                                         webOrder_ = n;
                                     answerWith(reply,
                                                R"({"code": 1, "msg": "", "data": ")" + silent_.url() +
                                                    R"(pay/page?order=W)" + std::to_string(n) + R"("})",
                                                R"({"code": 0, "msg": "下单失败"})", R"({"code": 11})");
                                 }});
        } else if (path == "Pay/getUserSuccess") {
            std::string number = text("x");
            int n = number.rfind("M", 0) == 0 ? Model::orderOfMoney(number.substr(1)) : numbers_[number];
            model_->service.add({ModelService::Kind::Poll, n, Road::App, [=](ModelService::Reply reply) {
                                     answerWith(reply, R"({"z": 1})", R"({"z": 0})", R"({"z": 0})");
                                 }});
        } else {
            MainThread::post([failure] { failure(NBRequestError {"not served", 404, false}); });
        }
    }

    test::HostWindow& window_;
    SilentPort silent_;
    int cashierOrder_ = 0;
    int webOrder_ = 0;
    // The checkout's own order numbers of web orders, by the order that sent them.
    std::map<std::string, int> numbers_;
    // The checkout's name of each order.
    std::map<int, uint64_t> ids_;
};

class CheckoutWindowsModelTest : public test::StandInFixture {
protected:
    void SetUp() override
    {
        if (!openWindow(480, 720))
            GTEST_SKIP() << "no display";
        ShareVale::sharedInstance().setUserName(std::string("player"));
        // Pages of the payment client and the web payment page never come: they wait.
        setenv("TOLVAN_PLATFORM_SERVICE_URL", silent.url().c_str(), 1);
        NBPayPolling::setInterval(std::chrono::milliseconds(0));
        NBPayPolling::setMaxRequests(2);
        NBPayVC::install();
    }

    void TearDown() override
    {
        NBPayVC::closeCurrent();
        NBHelperButton::destroyShared();
        NorbSDK::setCheckout(nullptr);
        NBPayPolling::setInterval(NBPayPolling::kInterval);
        NBPayPolling::setMaxRequests(NBPayPolling::kMaxRequests);
        setenv("TOLVAN_PLATFORM_SERVICE_URL", server->url("/").c_str(), 1);
    }

    Walker walker()
    {
        return Walker([this] { return std::make_unique<WindowCheckout>(window); });
    }

    static std::string report(const Walker::Failure& failure)
    {
        std::ostringstream text;
        text << failure.violation << "\n  after: " << describe(failure.events);
        if (failure.seed)
            text << "\n  replay: TOLVAN_CHECKOUT_MODEL_SEED=" << failure.seed << " TOLVAN_CHECKOUT_MODEL_RUNS=1";
        text << "\n  or: TOLVAN_CHECKOUT_MODEL_EVENTS=" << describe(failure.events);
        return text.str();
    }

    SilentPort silent;
};

// Every sequence of up to three events (TOLVAN_CHECKOUT_MODEL_DEPTH for more: four take a
// minute and a half).
TEST_F(CheckoutWindowsModelTest, EveryShortSequenceKeepsEveryPromise)
{
    const int depth = int(envNumber("TOLVAN_CHECKOUT_MODEL_DEPTH", 3));
    Walker walk = walker();
    auto failure = walk.every(depth, allEvents());
    std::printf("%llu sequences of up to %d events, %llu steps\n", static_cast<unsigned long long>(walk.sequences),
                depth, static_cast<unsigned long long>(walk.steps));
    if (failure)
        FAIL() << report(walk.shrink(*failure)) << "\n  (as found: " << describe(failure->events) << ")";
}

TEST_F(CheckoutWindowsModelTest, RandomSequencesKeepEveryPromise)
{
    Walker walk = walker();
    // A sequence named by hand is played in place of the random ones.
    if (auto given = givenEvents()) {
        if (auto failure = walk.play(*given))
            FAIL() << report(*failure);
        return;
    }
    const uint64_t seed = envNumber("TOLVAN_CHECKOUT_MODEL_SEED", 81000);
    const int runs = int(envNumber("TOLVAN_CHECKOUT_MODEL_RUNS", 100));
    auto failure = walk.random(seed, runs, 16, allEvents());
    std::printf("%llu random sequences of up to 16 events from seed %llu, %llu steps\n",
                static_cast<unsigned long long>(walk.sequences), static_cast<unsigned long long>(seed),
                static_cast<unsigned long long>(walk.steps));
    if (failure) {
        Walker::Failure shrunk = walk.shrink(*failure);
        shrunk.seed = failure->seed;
        FAIL() << report(shrunk) << "\n  (as found: " << describe(failure->events) << ")";
    }
}

} // namespace
