/*
 * Plays sequences of events against a checkout, next to a small model of the service and the game,
 * and keeps the first rule that is broken. Model::apply moves the model and the checkout together,
 * drains the checkout and checks the state. What the checkout answers arrives through the
 * callbacks made by success and failure and is judged in heard at that moment. Model::settle ends
 * what is still under way and asks for one final answer per order. Walker builds the sequences, by
 * exhaustive search or from a seed, each on a new Model, and shrink shortens a failing one.
 */
#include "platformsdk/checkout/tests/support/CheckoutModel.h"

#include <algorithm>
#include <random>
#include <sstream>

namespace tolvan::test::model {
namespace {

// Ties an event to its text, for printing a sequence and for reading one back.
struct Named {
    Event event;
    const char* name;
};

// The order matters: allEvents takes the entries before OrderTimesOut, and worldEvents takes the
// whole table. A new event belongs above or below that entry according to which of the two sets
// should play it.
const Named kNames[] = {
    {Event::Buy, "Buy"},
    {Event::ArmAnswer, "ArmAnswer"},
    {Event::ArmSuccess, "ArmSuccess"},
    {Event::PayBalance, "PayBalance"},
    {Event::PayApp, "PayApp"},
    {Event::PayWeb, "PayWeb"},
    {Event::Back, "Back"},
    {Event::CashierPays, "CashierPays"},
    {Event::CashierFails, "CashierFails"},
    {Event::WebPagePays, "WebPagePays"},
    {Event::OrderOk, "OrderOk"},
    {Event::OrderRefused, "OrderRefused"},
    {Event::OrderRefusedMinusOne, "OrderRefusedMinusOne"},
    {Event::OrderUnreachable, "OrderUnreachable"},
    {Event::OrderFree, "OrderFree"},
    {Event::PollAnswered, "PollAnswered"},
    {Event::OrderTimesOut, "OrderTimesOut"},
    {Event::OrderLost, "OrderLost"},
    {Event::AnswerAgain, "AnswerAgain"},
    {Event::WebPagePaysLate, "WebPagePaysLate"},
    {Event::LateChargeLands, "LateChargeLands"},
    {Event::Logout, "Logout"},
    {Event::LoginOther, "LoginOther"},
    {Event::ChooseVoucher, "ChooseVoucher"},
};

const char* kindName(ModelGame::Heard::Kind kind)
{
    switch (kind) {
    case ModelGame::Heard::Paid:
        return "paid";
    case ModelGame::Heard::Cancelled:
        return "cancelled";
    case ModelGame::Heard::Failed:
        return "failed";
    case ModelGame::Heard::Unconfirmed:
        return "unconfirmed";
    case ModelGame::Heard::Attempt:
        return "a failed attempt";
    }
    // Reached for a value outside the enumeration. The switch has no default, so a compiler can
    // warn when a new kind is not handled.
    return "?";
}

bool contains(const std::vector<int>& list, int value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

} // namespace

// An event missing from the table prints as "?", which eventNamed cannot read back.
const char* name(Event event)
{
    for (const Named& named : kNames) {
        if (named.event == event)
            return named.name;
    }
    return "?";
}

// The text must match a name exactly, case included; anything else gives nullopt.
std::optional<Event> eventNamed(const std::string& text)
{
    for (const Named& named : kNames) {
        if (text == named.name)
            return named.event;
    }
    return std::nullopt;
}

// Joins the names with commas and no spaces, for example "Buy,PayApp,CashierPays"; an empty
// sequence gives an empty string.
std::string describe(const std::vector<Event>& events)
{
    std::string text;
    for (Event event : events) {
        if (!text.empty())
            text += ",";
        text += name(event);
    }
    return text;
}

const std::vector<Event>& allEvents()
{
    // Built on the first call and kept for the whole program, so the returned reference stays
    // good.
    static const std::vector<Event> events = [] {
        std::vector<Event> all;
        for (const Named& named : kNames) {
            // OrderTimesOut is the first of the events left to worldEvents: lost and late answers,
            // repeated answers, late charges, changes of account and the voucher.
            if (named.event == Event::OrderTimesOut)
                break;
            all.push_back(named.event);
        }
        return all;
    }();
    return events;
}

const std::vector<Event>& worldEvents()
{
    static const std::vector<Event> events = [] {
        std::vector<Event> all;
        for (const Named& named : kNames)
            all.push_back(named.event);
        return all;
    }();
    return events;
}

// The first request of this kind in the list, where new requests are taken to stand at the end. It
// returns an index, which is good until the list changes.
std::optional<size_t> ModelService::oldest(Kind kind) const
{
    for (size_t i = 0; i < outstanding.size(); ++i) {
        if (outstanding[i].kind == kind)
            return i;
    }
    return std::nullopt;
}

// Counts order requests and not questions: a question that is still out does not mean that a
// payment can still be made.
bool ModelService::orderOutFor(int order) const
{
    return std::any_of(outstanding.begin(), outstanding.end(),
                       [&](const Request& r) { return r.kind == Kind::Order && r.order == order; });
}

bool ModelService::charged(int order) const { return timesCharged(order) > 0; }

// An order stands in the list once for each charge, so a double charge can be seen and does not
// disappear in a flag.
int ModelService::timesCharged(int order) const { return int(std::count(charges.begin(), charges.end(), order)); }

// Drops the requests that match both the order and the kind; they are then no longer there to be
// answered.
void ModelService::forget(int order, Kind kind)
{
    outstanding.erase(std::remove_if(outstanding.begin(), outstanding.end(),
                                     [&](const Request& r) { return r.order == order && r.kind == kind; }),
                      outstanding.end());
}

// A failed attempt leaves the checkout open for another try, so it is not an end. An order may
// hear several attempts and must hear one final answer.
int ModelGame::Order::finals() const
{
    return int(std::count_if(heard.begin(), heard.end(), [](const Heard& h) { return h.kind != Heard::Attempt; }));
}

// Attached in the body, when all members exist, because the checkout is handed a reference to this
// model.
Model::Model(std::unique_ptr<CheckoutUnderTest> checkout) : checkout_(std::move(checkout)) { checkout_->attach(*this); }

Model::~Model() = default;

// Reads an order's number from an amount made of digits: "12" gives 1 and then 1 * 10 + 2 = 12.
// Any other character gives 0, and so does an empty text. Orders are numbered from 1, so 0 means
// none.
int Model::orderOfMoney(const std::string& money)
{
    int n = 0;
    for (char c : money) {
        if (c < '0' || c > '9')
            return 0;
        n = n * 10 + (c - '0');
    }
    return n;
}

// Whether a payment for order n could still go through: its order request is out, one of its
// payment screens is open, or it is being confirmed. A refused or finally answered order cannot
// complete. Order n is stored at index n - 1.
bool Model::mayStillComplete(int n, const Observed& seen) const
{
    if (n < 1 || size_t(n) > game.orders.size())
        return false;
    const ModelGame::Order& order = game.orders[size_t(n - 1)];
    if (order.refused || order.finals() > 0)
        return false;
    // A question still out about a payment the checkout no longer asks about changes nothing.
    return service.orderOutFor(n) || seen.cashierFor == n || seen.webPageFor == n || seen.confirming.count(n);
}

std::function<void(const std::string&, const std::string&)> Model::success(int n)
{
    return [this, n](const std::string& message, const std::string& money) {
        // The code is empty because a success has none. The last value is a placeholder: heard
        // sets it from the screen as it is when the answer arrives.
        heard(n, {ModelGame::Heard::Paid, message, "", money, false});
    };
}

std::function<void(const std::string&, const std::string&, const std::string&)> Model::failure(int n)
{
    return [this, n](const std::string& message, const std::string& code, const std::string& money) {
        // "-1" is a cancellation, "1" a failure and "-2" an unconfirmed payment. Every other code
        // counts as a failed attempt, which is not final, so an order that ends on an unknown code
        // is reported by settle as lacking its final answer.
        ModelGame::Heard::Kind kind = code == "-1"   ? ModelGame::Heard::Cancelled
                                      : code == "1"  ? ModelGame::Heard::Failed
                                      : code == "-2" ? ModelGame::Heard::Unconfirmed
                                                     : ModelGame::Heard::Attempt;
        heard(n, {kind, message, code, money, false});
    };
}

// Keeps the first violation, since later ones may merely follow from it.
void Model::fail(const std::string& what)
{
    if (violation_.empty())
        violation_ = what;
}

// Judges an answer at the moment the checkout gives it, before the screen can change again. Rules
// that can be judged between events are in check.
void Model::heard(int n, ModelGame::Heard h)
{
    const std::string order = "order " + std::to_string(n);
    if (n < 1 || size_t(n) > game.orders.size()) {
        fail("an answer for an order never bought");
        return;
    }
    Observed seen = checkout_->observe();
    h.shown = contains(seen.shown, n);
    ModelGame::Order& o = game.orders[size_t(n - 1)];
    if (h.money != o.money)
        fail(order + " heard " + kindName(h.kind) + " naming the amount " + h.money);
    if (h.kind != ModelGame::Heard::Attempt && o.finals() > 0)
        fail(order + " heard a second final answer (" + kindName(h.kind) + ")");
    if (h.kind == ModelGame::Heard::Attempt && o.finals() > 0)
        fail(order + " heard a failed attempt after its final answer");
    if (h.kind == ModelGame::Heard::Attempt && !h.shown)
        fail(order + " heard a failed attempt while its checkout was not shown");
    // A final answer has to come after the checkout and its payment screens are gone, because the
    // game may open a new checkout from inside the callback.
    if (h.kind != ModelGame::Heard::Attempt && (h.shown || seen.cashierFor == n || seen.webPageFor == n))
        fail(order + " heard " + kindName(h.kind) + " while its checkout or payment screen was still shown");
    // For a charged order "unconfirmed" is acceptable besides "paid", since it does not deny the
    // charge. "Cancelled", "failed" and a failed attempt do.
    if (service.charged(n) && h.kind != ModelGame::Heard::Paid && h.kind != ModelGame::Heard::Unconfirmed)
        fail(order + " was charged by the service and heard " + kindName(h.kind) + " (" + h.message + ")");
    if (h.kind == ModelGame::Heard::Unconfirmed && !o.doubtful)
        fail(order + " heard unconfirmed, but nothing left its payment in doubt");
    if (h.kind == ModelGame::Heard::Paid && !service.charged(n))
        fail(order + " heard paid, but the service charged nothing for it");
    // Stored after the checks, so that finals() above counted earlier answers, and before the game
    // buys again, so that mayStillComplete sees this order as ended. Do not use o after the
    // purchase below: buy appends to game.orders, which can move its elements.
    o.heard.push_back(h);
    // A game may buy again from inside any of its callbacks.
    if (game.arm == ModelGame::Arm::Answer || (game.arm == ModelGame::Arm::Success && h.kind == ModelGame::Heard::Paid)) {
        // Disarmed before buying, so that an answer heard during that purchase does not set off
        // another one.
        game.arm = ModelGame::Arm::None;
        // Purchases nest through callbacks. Depths 1 to 3 buy, and a fourth does not.
        if (++depthOfCallbacks_ < 4)
            buy();
        --depthOfCallbacks_;
    }
}

// Buys the next order and judges whether the checkout was right to open or refuse: it should open
// exactly when somebody is logged in and no earlier payment can still complete.
void Model::buy()
{
    const int n = int(game.orders.size()) + 1;
    // Recorded before the checkout is asked, because it may answer from inside buy, and heard
    // would take the number for an order never bought.
    game.orders.push_back({moneyOf(n), {}, false, game.account, false});
    // Taken before the purchase, as the decision must be judged by what was under way then.
    Observed seen = checkout_->observe();
    int underWay = 0;
    for (int k = 1; k < n; ++k) {
        if (mayStillComplete(k, seen))
            underWay = k;
    }
    const bool opened = checkout_->buy(n);
    // Looked up again and not held as a reference, since a purchase made from a callback may have
    // grown the list in the meantime.
    game.orders[size_t(n - 1)].refused = !opened;
    const std::string order = "order " + std::to_string(n);
    if (opened && game.account.empty())
        fail(order + " opened with nobody logged in");
    if (!opened && !underWay && !game.account.empty())
        fail(order + " was refused while no other order's payment could complete");
    if (opened && underWay)
        fail(order + " opened while order " + std::to_string(underWay) + "'s payment could still complete");
}

// Whether the event can happen in the present state. It also guards what apply takes for granted,
// such as an answer to repeat or a late charge to land, so callers ask it first.
bool Model::enabled(Event event)
{
    Observed seen = checkout_->observe();
    switch (event) {
    case Event::Buy:
        return true;
    case Event::ArmAnswer:
    case Event::ArmSuccess:
        return game.arm == ModelGame::Arm::None;
    case Event::PayBalance:
    case Event::PayApp:
    case Event::PayWeb:
        return seen.top == Top::Checkout;
    case Event::Back:
        return seen.top != Top::None;
    case Event::CashierPays:
    case Event::CashierFails:
        return seen.top == Top::Cashier && seen.cashierFor;
    case Event::WebPagePays:
        // A page that has been paid cannot be paid again; the order must not have been charged
        // yet.
        return seen.top == Top::WebPage && seen.webPageFor && !service.charged(seen.webPageFor);
    case Event::OrderOk:
    case Event::OrderRefused:
    case Event::OrderUnreachable:
        return service.oldest(ModelService::Kind::Order).has_value();
    case Event::OrderFree: {
        auto i = service.oldest(ModelService::Kind::Order);
        // An order settled without a payment is a reply for the app and web roads. The refusal
        // with minus one, in the next case, is for the balance road.
        return i && service.outstanding[*i].road != Road::Balance;
    }
    case Event::OrderRefusedMinusOne: {
        auto i = service.oldest(ModelService::Kind::Order);
        return i && service.outstanding[*i].road == Road::Balance;
    }
    case Event::PollAnswered:
        return service.oldest(ModelService::Kind::Poll).has_value();
    case Event::OrderTimesOut:
    case Event::OrderLost:
        return service.oldest(ModelService::Kind::Order).has_value();
    case Event::AnswerAgain:
        return service.lastAnswered.has_value();
    case Event::WebPagePaysLate:
        // A late payment can be started once for each order: not when it has been charged, and not
        // while its charge is already waiting to land.
        return seen.top == Top::WebPage && seen.webPageFor && !service.charged(seen.webPageFor) &&
               std::find(service.lateCharges.begin(), service.lateCharges.end(), seen.webPageFor) ==
                   service.lateCharges.end();
    case Event::LateChargeLands:
        return !service.lateCharges.empty();
    case Event::Logout:
        // Changes of account wait for a first order, so sequences are not spent on logins before
        // anything is bought.
        return !game.orders.empty() && !game.account.empty();
    case Event::LoginOther:
        return !game.orders.empty();
    case Event::ChooseVoucher:
        return seen.top == Top::Checkout;
    }
    return false;
}

// Marks that an order's payment may have gone through unseen, which is what allows it to hear
// "unconfirmed". Numbers outside the list, 0 included, are ignored.
void Model::doubt(int n)
{
    if (n >= 1 && size_t(n) <= game.orders.size())
        game.orders[size_t(n - 1)].doubtful = true;
}

// Answers the oldest order request. For a balance order, OrderTimesOut charges it, marks it
// doubtful and remembers Ok as the reply, so AnswerAgain can still deliver that Ok. OrderLost
// marks it doubtful too but charges nothing and leaves the remembered reply alone.
void Model::answerOrder(ModelService::Reply reply)
{
    auto i = service.oldest(ModelService::Kind::Order);
    if (!i)
        return;
    // Taken out of the list before it is answered: the answer runs the checkout's code, which may
    // send new requests and change the list.
    ModelService::Request request = std::move(service.outstanding[*i]);
    service.outstanding.erase(service.outstanding.begin() + long(*i));
    const bool lost = reply == ModelService::Reply::TimedOut;
    // A balance order the service settles, and an order it settles without a payment, are
    // charged as they are answered; one that times out was taken all the same.
    if (((reply == ModelService::Reply::Ok || (lost && !lostBeforeArriving_)) && request.road == Road::Balance) ||
        reply == ModelService::Reply::Free)
        service.charge(request.order);
    // Doubtful even when the request was lost on the way, because the checkout sees the same
    // silence in both cases.
    if (lost && request.road == Road::Balance)
        doubt(request.order);
    // What the service would say of it later: a request that arrived and timed out was taken.
    if (!(lost && lostBeforeArriving_)) {
        service.lastAnswered = request;
        service.lastReply = lost ? ModelService::Reply::Ok : reply;
    }
    // Comes last, when the charge, the doubt and the remembered reply are in place, because heard
    // may look at the first two during this call.
    request.answer(reply);
}

// Carries out one event in the model and the checkout, lets the checkout finish its work, and then
// checks the state. The event should be enabled.
void Model::apply(Event event)
{
    Observed seen = checkout_->observe();
    switch (event) {
    case Event::Buy:
        buy();
        break;
    case Event::ArmAnswer:
        game.arm = ModelGame::Arm::Answer;
        break;
    case Event::ArmSuccess:
        game.arm = ModelGame::Arm::Success;
        break;
    case Event::PayBalance:
    case Event::PayApp:
    case Event::PayWeb: {
        const int shown = seen.shown.empty() ? 0 : seen.shown.front();
        // Requests added by this press stand from this index on. The checkout is drained before
        // they are read, so that a request it sends a little later is seen too.
        const size_t before = service.outstanding.size();
        checkout_->pay(event == Event::PayBalance ? Road::Balance : event == Event::PayApp ? Road::App : Road::Web);
        checkout_->drain();
        for (size_t i = before; i < service.outstanding.size(); ++i) {
            const ModelService::Request& r = service.outstanding[i];
            if (r.kind == ModelService::Kind::Order && r.order != shown)
                fail("a payment pressed on the checkout of order " + std::to_string(shown) + " went to order " +
                     std::to_string(r.order));
        }
        break;
    }
    case Event::Back:
        checkout_->back();
        break;
    case Event::CashierPays:
        // The service charges first. If the checkout reported the payment before the charge was
        // recorded, heard would call it paid without a charge.
        service.charge(seen.cashierFor);
        checkout_->cashierPays(seen.cashierFor);
        break;
    case Event::CashierFails:
        checkout_->cashierFails();
        break;
    case Event::WebPagePays:
        // The checkout is told nothing here: it learns of a payment on the web page when it asks
        // and PollAnswered tells it.
        service.charge(seen.webPageFor);
        break;
    case Event::OrderOk:
        answerOrder(ModelService::Reply::Ok);
        break;
    case Event::OrderRefused:
        answerOrder(ModelService::Reply::Refused);
        break;
    case Event::OrderRefusedMinusOne:
        answerOrder(ModelService::Reply::RefusedMinusOne);
        break;
    case Event::OrderUnreachable:
        answerOrder(ModelService::Reply::Unreachable);
        break;
    case Event::OrderFree:
        answerOrder(ModelService::Reply::Free);
        break;
    case Event::PollAnswered: {
        auto i = service.oldest(ModelService::Kind::Poll);
        if (!i)
            break;
        ModelService::Request request = std::move(service.outstanding[*i]);
        service.outstanding.erase(service.outstanding.begin() + long(*i));
        // The reply follows from the charges at this moment, so a question sent before a payment
        // and answered after it reports the payment.
        request.answer(service.charged(request.order) ? ModelService::Reply::Paid : ModelService::Reply::NotYet);
        break;
    }
    case Event::OrderTimesOut:
        lostBeforeArriving_ = false;
        answerOrder(ModelService::Reply::TimedOut);
        break;
    case Event::OrderLost:
        // Tells answerOrder that the request did not reach the service, so a balance order is not
        // charged. It is cleared again straight after, as an ordinary timeout does charge.
        lostBeforeArriving_ = true;
        answerOrder(ModelService::Reply::TimedOut);
        lostBeforeArriving_ = false;
        break;
    case Event::AnswerAgain: {
        // A copy, because answering runs the checkout's code and the remembered request should not
        // be used from under it.
        ModelService::Request again = *service.lastAnswered;
        // A late Ok of a balance order the service took is no second charge: it is the same one.
        again.answer(service.lastReply);
        break;
    }
    case Event::WebPagePaysLate:
        // The payment is made now but charged when LateChargeLands comes, so the player can leave
        // the page or change accounts in between.
        service.lateCharges.push_back(seen.webPageFor);
        break;
    case Event::LateChargeLands: {
        int n = service.lateCharges.front();
        service.lateCharges.pop_front();
        // The order may have been charged in the ordinary way while this one waited; a second
        // charge would then be the model's doing and not the checkout's.
        if (!service.charged(n))
            service.charge(n);
        break;
    }
    case Event::Logout:
        game.account.clear();
        checkout_->accountChanged(game.account);
        break;
    case Event::LoginOther:
        // The counter gives each login a new name, so an order of an earlier account does not
        // match the present one by chance.
        game.account = "B" + std::to_string(++game.logins);
        checkout_->accountChanged(game.account);
        break;
    case Event::ChooseVoucher:
        checkout_->chooseVoucher();
        break;
    }
    // Drained before the check, so that the rules are applied to a checkout at rest and not
    // halfway through a change of screens.
    checkout_->drain();
    check(name(event));
}

// The rules that must hold between any two events: what is on screen, whose it is, what the
// requests out say, and what has been charged. It also marks orders as doubtful, which later
// answers are judged by.
void Model::check(const char*)
{
    Observed seen = checkout_->observe();
    // An order the test cannot tell (0: a checkout whose order it could not read) counts as open.
    auto answered = [&](int n) {
        if (n < 1 || size_t(n) > game.orders.size())
            return false;
        const ModelGame::Order& o = game.orders[size_t(n - 1)];
        return o.refused || o.finals() > 0;
    };
    if (seen.shown.size() > 1)
        fail("two checkouts shown at once, of orders " + std::to_string(seen.shown[0]) + " and " +
             std::to_string(seen.shown[1]));
    for (int s : seen.shown) {
        if (answered(s))
            fail("the checkout of order " + std::to_string(s) + ", answered, is still shown");
    }
    if (seen.cashierFor && answered(seen.cashierFor))
        fail("the cashier is open for order " + std::to_string(seen.cashierFor) + ", answered");
    if (seen.webPageFor && answered(seen.webPageFor))
        fail("the web payment page is open for order " + std::to_string(seen.webPageFor) + ", answered");
    if (seen.cashierFor && !contains(seen.shown, seen.cashierFor))
        fail("the cashier of order " + std::to_string(seen.cashierFor) + " stands over no checkout of its own");
    if (seen.webPageFor && !contains(seen.shown, seen.webPageFor))
        fail("the web payment page of order " + std::to_string(seen.webPageFor) + " stands in no checkout of its own");
    if (!seen.drawnAsActs)
        fail("the screen drawn on top is not the one that takes the input: " + seen.drawing);
    // A payment screen opened: the player may have paid on it.
    if (seen.cashierFor)
        doubt(seen.cashierFor);
    if (seen.webPageFor)
        doubt(seen.webPageFor);
    // Nothing of an account that is not logged in stays on screen.
    auto accountOf = [&](int n) {
        // For a number that cannot be matched to an order this returns the present account, so the
        // comparisons below do not complain about it.
        return n >= 1 && size_t(n) <= game.orders.size() ? game.orders[size_t(n - 1)].account : game.account;
    };
    for (int s : seen.shown) {
        if (accountOf(s) != game.account)
            fail("the checkout of order " + std::to_string(s) + " of account " + accountOf(s) +
                 " is shown while " + (game.account.empty() ? std::string("nobody") : game.account) +
                 " is logged in");
    }
    for (const ModelService::Request& r : service.outstanding) {
        const std::string what = r.kind == ModelService::Kind::Order ? "an order request" : "a question";
        // An empty user is a violation, while "?" means that the user could not be told and is
        // passed over.
        if (r.user.empty())
            fail(what + " of order " + std::to_string(r.order) + " names nobody");
        else if (r.user != "?" && r.user != accountOf(r.order))
            fail(what + " of order " + std::to_string(r.order) + " of account " + accountOf(r.order) +
                 " names account " + r.user);
        // The attempt out asks what its checkout shows due.
        auto shownDue = seen.due.find(r.order);
        // Compared when both amounts are known (r.due is negative when it is not) and the checkout
        // of that order is on screen.
        if (r.kind == ModelService::Kind::Order && r.due >= 0 && shownDue != seen.due.end() &&
            contains(seen.shown, r.order) && shownDue->second != r.due)
            fail("the checkout of order " + std::to_string(r.order) + " shows " + std::to_string(shownDue->second) +
                 " due while its attempt out asks " + std::to_string(r.due));
    }
    if (seen.top == Top::Checkout && seen.payLooksLive && !seen.payWouldAct)
        fail("立即支付 on the checkout of order " + std::to_string(seen.shown.empty() ? 0 : seen.shown[0]) +
             " looks pressable and does nothing");
    for (size_t n = 1; n <= game.orders.size(); ++n) {
        if (service.timesCharged(int(n)) > 1)
            fail("order " + std::to_string(n) + " was charged twice");
        // Charged after it heard its end otherwise: what it heard was wrong all the same. (A
        // failed attempt before the charge was true of that attempt.)
        for (const ModelGame::Heard& h : game.orders[n - 1].heard) {
            // Looks back over everything the order heard, because the charge may come after the
            // answer, for example when a late charge lands on a cancelled order.
            if (service.charged(int(n)) && (h.kind == ModelGame::Heard::Cancelled || h.kind == ModelGame::Heard::Failed))
                fail("order " + std::to_string(n) + " heard " + kindName(h.kind) + " (" + h.message +
                     "), and the service charged it");
        }
    }
}

// Brings everything under way to its end and then requires exactly one final answer for each
// order. At most one thing is done per round, and 300 rounds bound a checkout that keeps starting
// something new.
void Model::settle()
{
    for (int round = 0; round < 300 && violation_.empty(); ++round) {
        Observed seen = checkout_->observe();
        // Charges land first, so that the questions answered in later rounds find them. Requests
        // are answered before screens are closed, and Back is pressed when nothing is left to
        // answer.
        if (!service.lateCharges.empty())
            apply(Event::LateChargeLands);
        else if (service.oldest(ModelService::Kind::Order))
            apply(Event::OrderOk);
        else if (service.oldest(ModelService::Kind::Poll))
            apply(Event::PollAnswered);
        else if (seen.top != Top::None)
            apply(Event::Back);
        else if (!seen.confirming.empty())
            fail("the service is being asked about order " + std::to_string(*seen.confirming.begin()) +
                 ", but no question is out");
        else
            break;
    }
    if (!violation_.empty())
        return;
    Observed seen = checkout_->observe();
    if (seen.top != Top::None || !service.outstanding.empty())
        fail("the checkout never came to rest");
    for (size_t n = 1; n <= game.orders.size(); ++n) {
        // Refused orders are held to the same count as the others: the game has to be told once
        // that its purchase came to nothing.
        const ModelGame::Order& o = game.orders[n - 1];
        if (o.refused && o.finals() == 1)
            continue;
        if (o.finals() != 1)
            fail("order " + std::to_string(n) + " heard " + std::to_string(o.finals()) +
                 " final answers once everything ended");
    }
}

// Plays a given sequence on a new model and skips events that are not enabled at their turn, so a
// list with events cut out can still be played. The failure returned lists what was really played.
std::optional<Walker::Failure> Walker::play(const std::vector<Event>& events, bool settle)
{
    Model model(factory_());
    std::vector<Event> played;
    for (Event event : events) {
        if (!model.enabled(event))
            continue;
        played.push_back(event);
        model.apply(event);
        ++steps;
        if (!model.violation().empty())
            return Failure {played, model.violation(), 0};
    }
    if (settle) {
        model.settle();
        if (!model.violation().empty())
            return Failure {played, model.violation() + " (after everything was ended)", 0};
    }
    return std::nullopt;
}

// Depth-first search over the sequences, with one node for each prefix. Each node replays its
// prefix from the start, because settle has used up the parent's model and a state cannot be taken
// back.
std::optional<Walker::Failure> Walker::walk(std::vector<Event>& prefix, int depth, const std::vector<Event>& alphabet)
{
    // One replay serves the node: its steps are checked, the events it enables are read, and
    // then everything under way is ended and checked.
    Model model(factory_());
    for (Event event : prefix) {
        // Applied without asking enabled: the parent node found each of these events enabled after
        // the same prefix. A first event given to every is not checked in this way, so it must be
        // possible from the start, as Buy is.
        model.apply(event);
        ++steps;
        if (!model.violation().empty())
            return Failure {prefix, model.violation(), 0};
    }
    ++sequences;
    std::vector<Event> next;
    // Read before settle, which changes the state these events depend on. At full depth the list
    // stays empty and the search turns back.
    if (int(prefix.size()) < depth) {
        for (Event event : alphabet) {
            if (model.enabled(event))
                next.push_back(event);
        }
    }
    model.settle();
    if (!model.violation().empty())
        return Failure {prefix, model.violation() + " (after everything was ended)", 0};
    for (Event event : next) {
        // One vector serves the whole search: the event is added for the branch and taken off
        // after it. On a failure it is left as it is, since the failure carries its own copy.
        prefix.push_back(event);
        if (auto failure = walk(prefix, depth, alphabet))
            return failure;
        prefix.pop_back();
    }
    return std::nullopt;
}

// A first event counts towards the depth: a depth of 3 starting with Buy plays Buy and up to two
// events after it. Giving each call its own first event splits the search into separate parts.
std::optional<Walker::Failure> Walker::every(int depth, const std::vector<Event>& alphabet, std::optional<Event> first)
{
    std::vector<Event> prefix;
    if (first)
        prefix.push_back(*first);
    return walk(prefix, depth, alphabet);
}

std::optional<Walker::Failure> Walker::random(uint64_t seed, int count, int length, const std::vector<Event>& alphabet)
{
    for (int i = 0; i < count; ++i) {
        // Each sequence has its own seed, so a failure can be played again alone: with seed 100,
        // the failure at i = 7 reports 107, and random(107, 1, length, alphabet) with the same
        // length and alphabet repeats it.
        const uint64_t own = seed + uint64_t(i);
        std::mt19937_64 random(own);
        Model model(factory_());
        std::vector<Event> played;
        ++sequences;
        for (int step = 0; step < length; ++step) {
            std::vector<Event> next;
            for (Event event : alphabet) {
                if (model.enabled(event))
                    next.push_back(event);
            }
            if (next.empty())
                break;
            // The standard fixes the numbers mt19937_64 produces, and the remainder picks from the
            // enabled events, so a seed gives the same choices on every platform as long as the
            // checkout behaves the same.
            Event event = next[size_t(random() % next.size())];
            played.push_back(event);
            model.apply(event);
            ++steps;
            if (!model.violation().empty())
                return Failure {played, model.violation(), own};
        }
        model.settle();
        if (!model.violation().empty())
            return Failure {played, model.violation() + " (after everything was ended)", own};
    }
    return std::nullopt;
}

// Takes out one event at a time and keeps any shorter sequence that still fails, then starts again
// from its front. It ends when no single event can be left out. Any violation counts as failing,
// so the text may differ from the one it started with.
Walker::Failure Walker::shrink(Failure failure)
{
    bool shorter = true;
    while (shorter) {
        shorter = false;
        for (size_t i = 0; i < failure.events.size(); ++i) {
            std::vector<Event> fewer = failure.events;
            fewer.erase(fewer.begin() + long(i));
            if (auto again = play(fewer)) {
                // play reports seed 0, so the seed of the original failure is put back. The events
                // taken over are those really played, which can be fewer than the ones tried.
                again->seed = failure.seed;
                failure = *again;
                shorter = true;
                break;
            }
        }
    }
    return failure;
}

} // namespace tolvan::test::model
