#pragma once
// The checkout's orders, each from the game's purchase to the one answer it hears. The
// checkout's screens report what the player did, what the payment client and the web payment
// page said and what the service answered; this decides what becomes of each order and tells
// the screens what to show, and they obey. One process-wide book, main thread only.
//
// What it promises (the checkout's order model checks it after every step of every sequence
// of player, game, account and service events it walks, the service's answers lost, late and
// given twice among them):
// 1. Every order hears exactly one final answer, through its own callbacks and no other
//    order's: paid, cancelled (the player gave up before anything could be charged), failed,
//    or unconfirmed. A failed attempt on a checkout that stays open is told as it happens,
//    with the service's code, and is no final answer.
// 2. An order the service may have charged never hears cancelled or failed. While its payment
//    may still complete (its order request out, the payment client or the web payment page
//    open for it, the service asked about it) it hears nothing final but what the service
//    finally says, whether its checkout stays or the player left it. Leaving only takes the
//    checkout away. It hears paid once the service confirms the payment, and unconfirmed
//    (kUnconfirmedCode) when the asking ends without the service's word either way: the
//    service may still record the payment later, so the game is told exactly that and learns
//    the outcome from its own server, which the service tells of every payment it takes.
// 3. One purchase is charged at most once. A balance order request that went out and got no
//    answer (a time-out, a connection dropped after sending) may have been charged: it is
//    never offered again, and the service's records settle it (the order's balance against
//    the one shown when the attempt began) as paid, or as unconfirmed where they cannot tell.
//    Reports carry their attempt: an answer given twice, or late for an attempt already
//    settled, changes nothing.
// 4. Nothing of an answered order is left to pay with: its checkout, and every screen of its
//    payment, is gone before the game hears the answer, so that a game buying again from
//    inside its callback finds nothing in its way, and no answer the service gives later
//    opens a payment for it.
// 5. An order belongs to the account that bought it. When that account logs out, or another
//    logs in, every checkout and payment screen of the account goes before the login window
//    shows: an order that cannot have been charged hears cancelled, one whose payment may
//    still complete is asked about in the background under its own account (never an empty
//    one) and hears what the service says. No order opens without an account.
// 6. A new purchase is refused (its own failure, from the main loop) only while another
//    order's payment may still complete, and always then. Otherwise it opens, and the checkout
//    it replaces ends as its own way out would end it: with the outcome its result view shows,
//    else a cancel.
// 7. At most one order has its checkout shown, and only that checkout's top screen acts: a
//    report about any other order, or about a screen that is not on top, changes nothing. The
//    amounts of an attempt are those it was sent with: while it is out, nothing on the
//    checkout changes what is due (mayChangeAmounts).
//
// Why it keeps them: an order's stage says what may still happen to its money, and every
// report is taken only in the stage and attempt it belongs to (a second answer, a late answer,
// a return from a page already gone find the order elsewhere and are dropped). The answer is
// the last thing any report does, after the screens have been told, so a callback that buys
// again meets a book already in order. A stage from which a payment may complete is never left
// but by what the service or the payment client says, or by the asking's end, which says
// unconfirmed.

#include "platformsdk/checkout/NBPayError.h"
#include "platformsdk/core/AlipayInfo.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace tolvan {

class NBCheckoutOrders {
public:
    using Id = uint64_t;
    // Each press of "立即支付" on an order starts its next attempt; the order request's
    // answers name theirs.
    using Attempt = uint32_t;
    // (message, amount): the platform's or the result view's status text, and the order's amount.
    using Success = std::function<void(const std::string& message, const std::string& money)>;
    // (message, code, amount).
    using Failure = std::function<void(const std::string& message, const std::string& code, const std::string& money)>;

    // The final answers' codes of a failure: the player gave up, or the payment failed (also
    // the code of an order refused while another's payment is under way). Any other code is a
    // failed attempt on a checkout that stays open.
    static constexpr const char* kCancelledCode = "-1";
    static constexpr const char* kFailedCode = "1";
    // The final answer of an order the service has not confirmed when the asking ends.
    static constexpr const char* kUnconfirmedCode = "-2";
    static constexpr const char* kCancelledText = "取消充值";
    static constexpr const char* kPaidText = "支付成功";
    static constexpr const char* kUnconfirmedText = "支付结果未确认";
    static constexpr const char* kWaitingText = "支付中...";
    // A balance payment whose answer was lost: the service's records are asked.
    static constexpr const char* kSettlingText = "支付确认中...";
    static constexpr const char* kBusyText = "有订单正在支付中，请稍后再试";
    // A purchase while nobody is logged in.
    static constexpr const char* kNoAccountText = "请先登录";

    // How an order is paid: from a balance the service settles at once, through the payment
    // client, or on the web payment page.
    enum class Road { Balance, App, Web };

    enum class Stage {
        // On its checkout, no attempt under way (none yet, or a failed one behind).
        Choosing,
        // Its order request is out.
        Ordering,
        // The payment client is open for it.
        InClient,
        // The web payment page is open for it.
        OnWebPage,
        // The service is asked whether it is paid.
        Confirming,
        // Its result view shows how the payment ended.
        Outcome,
        // It heard its final answer (or was refused), or the book was closed.
        Answered,
    };

    // What the result view shows.
    struct Result {
        // None when paid.
        std::optional<NBPayError> error;
        // The text the game hears when the player leaves the view.
        std::string status;
        // The status line.
        std::string text;
        // The waiting picture: the service has not confirmed the payment.
        bool pending = false;
        // The asking ended without the service's word: leaving tells the game so.
        bool unconfirmed = false;
    };

    // What the checkout's screens do at the book's word, each at once when called.
    class Screens {
    public:
        virtual ~Screens() = default;
        // The order's checkout goes now with every screen of its payment: it takes no more
        // input and shows nothing (what it is made of may go later).
        virtual void closePage(Id id) = 0;
        // The pay button of the order's checkout.
        virtual void setPayable(Id id, bool payable) = 0;
        virtual void toast(const std::string& text) = 0;
        // Sends the order request of this road with what the order's checkout shows; its
        // answer comes back as one of the reports below, naming `attempt`.
        virtual void sendOrder(Id id, Road road, Attempt attempt) = 0;
        virtual void openPaymentClient(Id id, const AlipayInfo& info) = 0;
        virtual void openWebPage(Id id, const std::string& url) = 0;
        virtual void closeWebPage(Id id) = 0;
        // The result view over the order's checkout.
        virtual void showResult(Id id, const Result& result) = 0;
        // Asks the service about the payment until it confirms it or gives up asking, under
        // the order's own account; the asking outlives the checkout. A balance payment
        // (`road`) is asked about from the service's records of the attempt's balance.
        virtual void startConfirming(Id id, Road road, const std::string& orderNumber, const std::string& user) = 0;
        virtual void stopConfirming(Id id) = 0;
        // Runs `task` from the main loop, never inside the caller.
        virtual void later(std::function<void()> task) = 0;
    };

    static NBCheckoutOrders& shared();

    NBCheckoutOrders() = default;
    NBCheckoutOrders(const NBCheckoutOrders&) = delete;
    NBCheckoutOrders& operator=(const NBCheckoutOrders&) = delete;

    // Who carries the verdicts out; the book keeps no screen of its own.
    void setScreens(Screens* screens) { screens_ = screens; }

    // The game buys for the account `user`. The order's checkout is to be shown under the
    // answer's id; 0 when the order is refused (the toast kBusyText, and its failure
    // (kBusyText, "1") from the main loop; kNoAccountText when `user` is empty). A checkout
    // still open goes first, its order answered.
    Id open(const std::string& user, const std::string& money, Success success, Failure failure);

    // Reports of the checkout and the player.
    // "立即支付" on the order's checkout: false when it may not start an attempt now.
    bool pay(Id id, Road road);
    // The checkout's own way back ("返回"): leaves it. While a payment may still complete the
    // checkout goes and the order waits for the service's word.
    void back(Id id);
    // "返回游戏" (or the box app's button) on the result view: leaves the checkout.
    void resultLeft(Id id);

    // The account ends (a logout: `user` empty) or another logs in: every checkout of an
    // order of another account goes, as the way back would take it, and its payment screens
    // with it; a payment the player may have made on them is asked about.
    void accountChanged(const std::string& user);

    // Reports of the order request, each naming its attempt.
    // A balance payment the service settled: paid, with the service's message.
    void balancePaid(Id id, Attempt attempt, const std::string& message);
    // The order was refused or never reached the service: nothing was charged. On a checkout
    // still shown the toast and a failed attempt (message, code; a code that would read as a
    // final answer's goes as 0); once the player left, a cancel.
    void attemptFailed(Id id, Attempt attempt, const std::string& toast, const std::string& message,
                       const std::string& code);
    // A balance order request went out and no answer came: it may have been charged.
    void attemptUnknown(Id id, Attempt attempt);
    void appOrderPlaced(Id id, Attempt attempt, const AlipayInfo& info, const std::string& orderNumber);
    void webOrderPlaced(Id id, Attempt attempt, const std::string& url, const std::string& orderNumber);
    // The service settled an app or web order without a payment (status 11).
    void orderFree(Id id, Attempt attempt);

    // Reports of the payment's screens and of the asking.
    // The payment client's result other than paid, or paid and confirmed by the bridge itself.
    void paymentClientAnswered(Id id, const std::string& message, const std::optional<NBPayError>& error);
    // The payment client says paid: the service is asked about `orderNumber`.
    void paymentClientPaid(Id id, const std::string& orderNumber);
    // The player came back from the web payment page.
    void webPageReturned(Id id);
    void confirmed(Id id);
    // Asked to the end without a confirmation.
    void unconfirmed(Id id);

    // The host goes: every checkout closes and nobody hears anything more.
    void closeAll();

    // What the book holds.
    // The order whose checkout is shown; 0 for none.
    Id shown() const { return shown_; }
    // Answered for an order the book no longer holds.
    Stage stage(Id id) const;
    // The stage of an order that has a checkout shown; the result view covers it from
    // Confirming on.
    bool hasPage(Id id) const;
    const Result* result(Id id) const;
    // Its payment may still complete.
    bool mayStillComplete(Id id) const;
    // Some order's payment may still complete.
    bool paymentUnderWay() const;
    // The order's checkout may change what is due (a voucher, the subsidy, another pay way):
    // no attempt is out or settling.
    bool mayChangeAmounts(Id id) const;
    // The attempt the order's answers now name.
    Attempt attempt(Id id) const;
    // The account the order belongs to.
    std::string user(Id id) const;

private:
    struct Order {
        std::string money;
        Success success;
        Failure failure;
        std::string user;
        Stage stage = Stage::Choosing;
        Road road = Road::Balance;
        Attempt attempt = 0;
        bool page = false;
        std::string orderNumber;
        Result result;
    };
    enum class Heard { Paid, Cancelled, Failed, Unconfirmed };

    Order* live(Id id);
    const Order* live(Id id) const;
    // The order, when the report names its current attempt.
    Order* attemptOf(Id id, Attempt attempt);
    // Its payment screens went while it may have been paid on them: the service is asked.
    void confirmWithoutScreens(Id id, Order& order);
    static bool underWay(Stage stage);
    // The final answer, after the order's checkout went: the last thing a report does.
    void finish(Id id, Heard heard, const std::string& status);
    // What the result view's outcome tells the game.
    static Heard heardOf(const Result& result);
    // The result view of a payment that ended (Outcome), or that the service is asked about.
    void showResult(Id id, Order& order, Result result, Stage stage = Stage::Outcome);
    // Leaves the checkout, the way back or the result view's: an outcome is told, a payment
    // under way goes on without it.
    void leave(Id id);

    Screens* screens_ = nullptr;
    std::map<Id, Order> orders_;
    Id next_ = 1;
    Id shown_ = 0;
};

} // namespace tolvan
