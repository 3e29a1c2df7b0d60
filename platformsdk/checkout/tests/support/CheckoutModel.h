#pragma once
// The checkout's orders as a model: sequences of the events a game, a player, the payment
// client and the service make, played against a checkout under test (the order book alone, or
// the real screens), with a fake service that records what it charged. After every step, and
// once everything still under way has ended, it checks the checkout's promises:
// - every order hears exactly one final answer, naming it (its own callbacks, its own amount),
//   and a failed attempt only while its checkout stays for another;
// - an order the service charged never hears cancelled or failed, and no order hears paid
//   that the service did not charge; no order is charged twice; an order hears unconfirmed
//   only when the world left its payment in doubt (an answer lost, a payment page opened);
// - every request names the account that bought the order, never nobody, and nothing of an
//   account that logged out stays on screen; an attempt out asks what its checkout shows due;
// - nothing of an answered order is left to pay with (its checkout, the cashier, the web
//   payment page);
// - a new purchase is refused exactly while another order's payment may still complete;
// - at most one checkout is shown, and what is shown is what acts: a payment goes to the
//   order whose checkout was shown, the cashier stands over the checkout it belongs to, and
//   the screen that takes the player's input is the one drawn over the others.
// The walker plays every sequence up to a depth, or random ones from a seed.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tolvan::test::model {

enum class Road { Balance, App, Web };

enum class Event {
    // The game buys.
    Buy,
    // The game buys again from inside its next answer, of any kind / its next success.
    ArmAnswer,
    ArmSuccess,
    // The player chooses the way and presses "立即支付".
    PayBalance,
    PayApp,
    PayWeb,
    // The way out of the screen on top: the checkout's "返回", the cashier's "关闭", the web
    // payment page's "返回" (or the app coming back to the front), the result view's "返回游戏".
    Back,
    // At the cashier: pays (the service charges the order) or fails.
    CashierPays,
    CashierFails,
    // On the web payment page: pays (the service charges the order; the page stays).
    WebPagePays,
    // The service answers the oldest order request still out.
    OrderOk,
    OrderRefused,
    // A balance order refused with the status -1 (the code a final cancel has).
    OrderRefusedMinusOne,
    OrderUnreachable,
    // Status 11: the service settles an app or web order without a payment.
    OrderFree,
    // The service answers the oldest question about a payment, from what it charged.
    PollAnswered,
    // The events of a world that fails as real ones do (the book's model plays them):
    // The oldest order request arrives and the service takes it (a balance order is charged),
    // but its answer is lost: the request times out.
    OrderTimesOut,
    // The oldest order request never arrives; nothing is charged, and the client cannot tell.
    OrderLost,
    // The last answer the service gave to an order request comes again: twice, or late (a
    // request that timed out is answered after all).
    AnswerAgain,
    // On the web payment page the player pays, and the service records it only later.
    WebPagePaysLate,
    // The service records the oldest payment it took late.
    LateChargeLands,
    // The game logs out; another account logs in.
    Logout,
    LoginOther,
    // The player chooses a voucher on the checkout shown: what is due falls, if the checkout
    // lets it.
    ChooseVoucher,
};
const char* name(Event event);
std::optional<Event> eventNamed(const std::string& name);
std::string describe(const std::vector<Event>& events);
// The events every checkout under test plays.
const std::vector<Event>& allEvents();
// With those of a failing world, logins and vouchers.
const std::vector<Event>& worldEvents();

enum class Top { None, Checkout, Cashier, WebPage, Result };

// What the checkout under test shows.
struct Observed {
    // The orders whose checkout is shown (the game's order numbers).
    std::vector<int> shown;
    Top top = Top::None;
    int cashierFor = 0;
    int webPageFor = 0;
    // Orders whose payment the checkout still asks the service about.
    std::set<int> confirming;
    // The checkout's "立即支付" looks pressable, and a press would start a payment.
    bool payLooksLive = false;
    bool payWouldAct = false;
    // The screen that takes the player's input is the one drawn over the others.
    bool drawnAsActs = true;
    std::string drawing;
    // What the checkout shown says is due, by order; absent where the test cannot read it.
    std::map<int, int> due;
};

// The fake service: the requests still out, and what it charged.
class ModelService {
public:
    enum class Kind { Order, Poll };
    enum class Reply { Ok, Refused, RefusedMinusOne, Unreachable, Free, Paid, NotYet, TimedOut };
    struct Request {
        Kind kind;
        int order;
        Road road;
        std::function<void(Reply)> answer;
        // The account it names ("?" where the test cannot read it), and what it asks to be
        // paid (-1 where the test cannot read it).
        std::string user = "?";
        int due = -1;
    };

    void add(Request request) { outstanding.push_back(std::move(request)); }
    // The oldest request of that kind still out.
    std::optional<size_t> oldest(Kind kind) const;
    // An order request of `order` is out.
    bool orderOutFor(int order) const;
    void charge(int order) { charges.push_back(order); }
    bool charged(int order) const;
    int timesCharged(int order) const;
    void forget(int order, Kind kind);

    std::deque<Request> outstanding;
    std::vector<int> charges;
    // Payments taken whose record comes later.
    std::deque<int> lateCharges;
    // The last order request answered, and what it was (or would have been) answered.
    std::optional<Request> lastAnswered;
    Reply lastReply = Reply::Ok;
};

// The game: its orders and what each heard.
class ModelGame {
public:
    struct Heard {
        enum Kind { Paid, Cancelled, Failed, Unconfirmed, Attempt } kind;
        std::string message, code, money;
        // The order's checkout was shown when it heard.
        bool shown;
    };
    struct Order {
        std::string money;
        std::vector<Heard> heard;
        bool refused = false;
        // The account that bought it.
        std::string account;
        // The world left its payment in doubt: an answer lost, a payment page opened.
        bool doubtful = false;
        int finals() const;
    };
    enum class Arm { None, Answer, Success };

    std::vector<Order> orders;
    Arm arm = Arm::None;
    // The account logged in; empty after a logout.
    std::string account = "A";
    int logins = 0;
};

class CheckoutUnderTest;

// One run of a sequence against a fresh checkout.
class Model {
public:
    explicit Model(std::unique_ptr<CheckoutUnderTest> checkout);
    ~Model();

    bool enabled(Event event);
    void apply(Event event);
    // Ends everything still under way, as a player and a service would, and checks that
    // every order heard its one final answer.
    void settle();
    // The first promise broken, empty while none is.
    const std::string& violation() const { return violation_; }

    ModelService service;
    ModelGame game;
    // The game's callbacks for order `n`.
    std::function<void(const std::string&, const std::string&)> success(int n);
    std::function<void(const std::string&, const std::string&, const std::string&)> failure(int n);
    static std::string moneyOf(int n) { return std::to_string(n); }
    // The game's order of an amount; 0 for none.
    static int orderOfMoney(const std::string& money);
    // Whether order `n` may still be charged: its request out, the cashier or the web page
    // open for it, the service asked about it.
    bool mayStillComplete(int n, const Observed& seen) const;

private:
    void buy();
    void heard(int n, ModelGame::Heard heard);
    void check(const char* when);
    void fail(const std::string& what);
    void answerOrder(ModelService::Reply reply);
    void doubt(int n);

    std::unique_ptr<CheckoutUnderTest> checkout_;
    std::string violation_;
    // The order request being timed out never reached the service.
    bool lostBeforeArriving_ = false;
    int depthOfCallbacks_ = 0;
};

// The checkout under test, as the model drives and watches it.
class CheckoutUnderTest {
public:
    virtual ~CheckoutUnderTest() = default;
    virtual void attach(Model& model) { model_ = &model; }
    // The game buys order `n`; false when refused.
    virtual bool buy(int n) = 0;
    // The way and "立即支付" on the checkout shown.
    virtual void pay(Road road) = 0;
    virtual void back() = 0;
    virtual void cashierPays(int n) = 0;
    virtual void cashierFails() = 0;
    // The events of the world's model; checkouts that do not play them never see them.
    virtual void accountChanged(const std::string&) {}
    virtual void chooseVoucher() {}
    // What is due from the main loop runs.
    virtual void drain() = 0;
    virtual Observed observe() = 0;

protected:
    Model* model_ = nullptr;
};

// Walks sequences against a checkout made fresh for each.
class Walker {
public:
    using Factory = std::function<std::unique_ptr<CheckoutUnderTest>()>;
    explicit Walker(Factory factory) : factory_(std::move(factory)) {}

    struct Failure {
        std::vector<Event> events;
        std::string violation;
        uint64_t seed = 0;
    };
    // Plays one sequence (events not enabled where they come are skipped); the failure, if any.
    std::optional<Failure> play(const std::vector<Event>& events, bool settle = true);
    // Every sequence of up to `depth` events from `alphabet` (each enabled where it comes),
    // whose first event is `first` when given. Counts the sequences played.
    std::optional<Failure> every(int depth, const std::vector<Event>& alphabet, std::optional<Event> first = {});
    // `count` random sequences of up to `length` events, the i-th from seed `seed + i`.
    std::optional<Failure> random(uint64_t seed, int count, int length, const std::vector<Event>& alphabet);
    // A shorter sequence that still fails, found by taking events out one at a time.
    Failure shrink(Failure failure);

    uint64_t sequences = 0;
    uint64_t steps = 0;

private:
    std::optional<Failure> walk(std::vector<Event>& prefix, int depth, const std::vector<Event>& alphabet);
    Factory factory_;
};

} // namespace tolvan::test::model
