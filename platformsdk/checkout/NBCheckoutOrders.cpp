#include "platformsdk/checkout/NBCheckoutOrders.h"

#include "platformsdk/checkout/NBCheckoutHandOver.h"
#include "platformsdk/ui/NorbSDK.h"

#include <vector>

namespace tolvan {
namespace {

NBCheckoutHandOver::Stage handOverStage(NBCheckoutOrders::Stage stage)
{
    using Stage = NBCheckoutOrders::Stage;
    switch (stage) {
    case Stage::Ordering:
    case Stage::InClient:
    case Stage::OnWebPage:
        return NBCheckoutHandOver::Stage::Paying;
    case Stage::Confirming:
        return NBCheckoutHandOver::Stage::Confirming;
    case Stage::Outcome:
        return NBCheckoutHandOver::Stage::ResultShown;
    case Stage::Choosing:
    case Stage::Answered:
        break;
    }
    return NBCheckoutHandOver::Stage::Choosing;
}

// The result view while the service is asked: unconfirmed until it confirms the payment.
NBCheckoutOrders::Result waitingResult(const char* text = NBCheckoutOrders::kWaitingText)
{
    return {NBPayError {NBCheckoutOrders::kUnconfirmedText, 1, ""}, NBCheckoutOrders::kUnconfirmedText, text, true,
            true};
}

// The result view once the asking ended without the service's word: still the waiting
// picture, as nobody said it failed.
NBCheckoutOrders::Result unconfirmedResult()
{
    return {NBPayError {NBCheckoutOrders::kUnconfirmedText, 1, ""}, NBCheckoutOrders::kUnconfirmedText,
            NBCheckoutOrders::kUnconfirmedText, true, true};
}

} // namespace

NBCheckoutOrders& NBCheckoutOrders::shared()
{
    static NBCheckoutOrders book;
    return book;
}

NBCheckoutOrders::Order* NBCheckoutOrders::live(Id id)
{
    auto it = orders_.find(id);
    return it == orders_.end() ? nullptr : &it->second;
}

const NBCheckoutOrders::Order* NBCheckoutOrders::live(Id id) const
{
    auto it = orders_.find(id);
    return it == orders_.end() ? nullptr : &it->second;
}

NBCheckoutOrders::Order* NBCheckoutOrders::attemptOf(Id id, Attempt attempt)
{
    Order* order = live(id);
    return order && order->attempt == attempt ? order : nullptr;
}

bool NBCheckoutOrders::underWay(Stage stage)
{
    return stage == Stage::Ordering || stage == Stage::InClient || stage == Stage::OnWebPage ||
           stage == Stage::Confirming;
}

NBCheckoutOrders::Stage NBCheckoutOrders::stage(Id id) const
{
    const Order* order = live(id);
    return order ? order->stage : Stage::Answered;
}

bool NBCheckoutOrders::hasPage(Id id) const
{
    const Order* order = live(id);
    return order && order->page;
}

const NBCheckoutOrders::Result* NBCheckoutOrders::result(Id id) const
{
    const Order* order = live(id);
    return order && (order->stage == Stage::Confirming || order->stage == Stage::Outcome) ? &order->result : nullptr;
}

bool NBCheckoutOrders::mayStillComplete(Id id) const
{
    const Order* order = live(id);
    return order && underWay(order->stage);
}

bool NBCheckoutOrders::mayChangeAmounts(Id id) const
{
    const Order* order = live(id);
    return order && order->stage == Stage::Choosing;
}

NBCheckoutOrders::Attempt NBCheckoutOrders::attempt(Id id) const
{
    const Order* order = live(id);
    return order ? order->attempt : 0;
}

std::string NBCheckoutOrders::user(Id id) const
{
    const Order* order = live(id);
    return order ? order->user : std::string();
}

bool NBCheckoutOrders::paymentUnderWay() const
{
    for (const auto& [id, order] : orders_) {
        if (underWay(order.stage))
            return true;
    }
    return false;
}

NBCheckoutOrders::Id NBCheckoutOrders::open(const std::string& user, const std::string& money, Success success,
                                            Failure failure)
{
    // An order is its account's: with nobody logged in there is nobody to charge.
    if (user.empty()) {
        if (screens_) {
            screens_->toast(kNoAccountText);
            screens_->later([failure = std::move(failure), money] {
                if (failure)
                    failure(kNoAccountText, kFailedCode, money);
            });
        }
        return 0;
    }
    const Id id = next_++;
    // Each round ends the checkout in the way; its answer may open another (a game buying from
    // inside its callback), which then goes the same way.
    for (;;) {
        const Order* open = nullptr;
        for (const auto& [other, order] : orders_) {
            if (underWay(order.stage) || order.page)
                open = &order;
            if (underWay(order.stage))
                break;
        }
        if (!open)
            break;
        NBCheckoutHandOver::Verdict verdict = NBCheckoutHandOver::newOrder(handOverStage(open->stage), false);
        if (!verdict.newOrderOpens) {
            // The payment under way keeps its checkout, if it has one; this order is over
            // before it began.
            if (screens_) {
                screens_->toast(kBusyText);
                screens_->later([failure = std::move(failure), money] {
                    if (failure)
                        failure(kBusyText, kFailedCode, money);
                });
            }
            return 0;
        }
        leave(shown_);
    }
    Order& order = orders_[id];
    order.user = user;
    order.money = money;
    order.success = std::move(success);
    order.failure = std::move(failure);
    order.page = true;
    shown_ = id;
    return id;
}

bool NBCheckoutOrders::pay(Id id, Road road)
{
    Order* order = live(id);
    if (!order || !order->page || order->stage != Stage::Choosing)
        return false;
    order->stage = Stage::Ordering;
    order->road = road;
    const Attempt attempt = ++order->attempt;
    if (screens_) {
        screens_->setPayable(id, false);
        screens_->sendOrder(id, road, attempt);
    }
    return true;
}

void NBCheckoutOrders::back(Id id)
{
    const Order* order = live(id);
    // The payment client and the web payment page stand over the checkout: its way back is
    // theirs then.
    if (!order || !order->page || order->stage == Stage::InClient || order->stage == Stage::OnWebPage)
        return;
    leave(id);
}

void NBCheckoutOrders::resultLeft(Id id)
{
    const Order* order = live(id);
    if (!order || !order->page || (order->stage != Stage::Confirming && order->stage != Stage::Outcome))
        return;
    leave(id);
}

void NBCheckoutOrders::leave(Id id)
{
    Order* order = live(id);
    if (!order)
        return;
    switch (NBCheckoutHandOver::closing(handOverStage(order->stage), false)) {
    case NBCheckoutHandOver::Heard::Result: {
        Result shown = order->result;
        finish(id, heardOf(shown), shown.status);
        return;
    }
    case NBCheckoutHandOver::Heard::Cancel:
        finish(id, Heard::Cancelled, kCancelledText);
        return;
    case NBCheckoutHandOver::Heard::Nothing:
    case NBCheckoutHandOver::Heard::Settled:
        break;
    }
    // The payment goes on without its checkout; the order hears what the service says.
    order->page = false;
    if (shown_ == id)
        shown_ = 0;
    if (screens_)
        screens_->closePage(id);
}

void NBCheckoutOrders::accountChanged(const std::string& user)
{
    // Answers given on the way may buy again (for the account now logged in): only the
    // orders there were before are looked at.
    std::vector<Id> before;
    for (const auto& [id, order] : orders_)
        before.push_back(id);
    for (Id id : before) {
        Order* order = live(id);
        if (!order || order->user == user || !order->page)
            continue;
        if (order->stage == Stage::InClient || order->stage == Stage::OnWebPage)
            confirmWithoutScreens(id, *order);
        else
            leave(id);
    }
}

void NBCheckoutOrders::confirmWithoutScreens(Id id, Order& order)
{
    order.page = false;
    order.stage = Stage::Confirming;
    if (shown_ == id)
        shown_ = 0;
    if (screens_) {
        screens_->closePage(id);
        screens_->startConfirming(id, order.road, order.orderNumber, order.user);
    }
}

void NBCheckoutOrders::balancePaid(Id id, Attempt attempt, const std::string& message)
{
    // The service's word on the attempt, also when it comes after the attempt was taken for
    // lost and its records are being asked.
    const Order* order = attemptOf(id, attempt);
    if (!order || order->road != Road::Balance || (order->stage != Stage::Ordering && order->stage != Stage::Confirming))
        return;
    finish(id, Heard::Paid, message);
}

void NBCheckoutOrders::attemptUnknown(Id id, Attempt attempt)
{
    Order* order = attemptOf(id, attempt);
    if (!order || order->stage != Stage::Ordering || order->road != Road::Balance)
        return;
    // The service may have charged it: 立即支付 stays off for good, and the order is settled
    // from the service's records whether the player stays or not.
    if (order->page)
        showResult(id, *order, waitingResult(kSettlingText), Stage::Confirming);
    else
        order->stage = Stage::Confirming;
    if (screens_)
        screens_->startConfirming(id, Road::Balance, order->orderNumber, order->user);
}

void NBCheckoutOrders::attemptFailed(Id id, Attempt attempt, const std::string& toast, const std::string& message,
                                     const std::string& code)
{
    Order* order = attemptOf(id, attempt);
    if (!order || order->stage != Stage::Ordering)
        return;
    if (!order->page) {
        // Nothing was charged, and the player left: given up.
        finish(id, Heard::Cancelled, kCancelledText);
        return;
    }
    order->stage = Stage::Choosing;
    Failure failure = order->failure;
    std::string money = order->money;
    // A failed attempt is no final answer, whatever the service's status: one that reads as a
    // final answer's code (a refusal with -1 would be taken for a cancel, the page still open
    // for a payment) goes on as 0, a refusal's.
    const std::string told = NorbSDK::leavesCheckoutOpen(NorbSDK::failureCode(code)) ? code : "0";
    if (screens_) {
        screens_->setPayable(id, true);
        screens_->toast(toast);
    }
    if (failure)
        failure(message, told, money);
}

void NBCheckoutOrders::appOrderPlaced(Id id, Attempt attempt, const AlipayInfo& info, const std::string& orderNumber)
{
    Order* order = attemptOf(id, attempt);
    if (!order || order->stage != Stage::Ordering || order->road != Road::App)
        return;
    if (!order->page) {
        // The player left before the order came: no payment opens for it.
        finish(id, Heard::Cancelled, kCancelledText);
        return;
    }
    order->stage = Stage::InClient;
    order->orderNumber = orderNumber;
    if (screens_)
        screens_->openPaymentClient(id, info);
}

void NBCheckoutOrders::webOrderPlaced(Id id, Attempt attempt, const std::string& url, const std::string& orderNumber)
{
    Order* order = attemptOf(id, attempt);
    if (!order || order->stage != Stage::Ordering || order->road != Road::Web)
        return;
    if (!order->page) {
        finish(id, Heard::Cancelled, kCancelledText);
        return;
    }
    order->stage = Stage::OnWebPage;
    order->orderNumber = orderNumber;
    if (screens_)
        screens_->openWebPage(id, url);
}

void NBCheckoutOrders::orderFree(Id id, Attempt attempt)
{
    Order* order = attemptOf(id, attempt);
    if (!order || order->stage != Stage::Ordering || order->road == Road::Balance)
        return;
    if (!order->page) {
        finish(id, Heard::Paid, kPaidText);
        return;
    }
    if (screens_)
        screens_->setPayable(id, true);
    showResult(id, *order, {std::nullopt, kPaidText, kPaidText, false});
}

void NBCheckoutOrders::paymentClientAnswered(Id id, const std::string& message, const std::optional<NBPayError>& error)
{
    Order* order = live(id);
    if (!order || order->stage != Stage::InClient)
        return;
    showResult(id, *order, {error, message, message, false});
}

void NBCheckoutOrders::paymentClientPaid(Id id, const std::string& orderNumber)
{
    Order* order = live(id);
    if (!order || order->stage != Stage::InClient)
        return;
    order->orderNumber = orderNumber;
    showResult(id, *order, waitingResult(), Stage::Confirming);
    if (screens_)
        screens_->startConfirming(id, order->road, orderNumber, order->user);
}

void NBCheckoutOrders::webPageReturned(Id id)
{
    Order* order = live(id);
    if (!order || order->stage != Stage::OnWebPage)
        return;
    if (screens_) {
        screens_->closeWebPage(id);
        screens_->setPayable(id, true);
    }
    showResult(id, *order, waitingResult(), Stage::Confirming);
    if (screens_)
        screens_->startConfirming(id, order->road, order->orderNumber, order->user);
}

void NBCheckoutOrders::confirmed(Id id)
{
    Order* order = live(id);
    if (!order || order->stage != Stage::Confirming)
        return;
    if (!order->page) {
        finish(id, Heard::Paid, kPaidText);
        return;
    }
    showResult(id, *order, {std::nullopt, kPaidText, kPaidText, false});
}

void NBCheckoutOrders::unconfirmed(Id id)
{
    Order* order = live(id);
    if (!order || order->stage != Stage::Confirming)
        return;
    // Nobody said it failed, only that the service did not confirm it: the game hears so.
    if (!order->page) {
        finish(id, Heard::Unconfirmed, kUnconfirmedText);
        return;
    }
    showResult(id, *order, unconfirmedResult());
}

void NBCheckoutOrders::showResult(Id id, Order& order, Result result, Stage stage)
{
    order.stage = stage;
    order.result = std::move(result);
    if (screens_)
        screens_->showResult(id, order.result);
}

NBCheckoutOrders::Heard NBCheckoutOrders::heardOf(const Result& result)
{
    if (result.unconfirmed)
        return Heard::Unconfirmed;
    if (!result.error)
        return Heard::Paid;
    // A cancel in the payment client is the player's choice, not a failure.
    return result.error->code == 6001 ? Heard::Cancelled : Heard::Failed;
}

void NBCheckoutOrders::finish(Id id, Heard heard, const std::string& status)
{
    auto it = orders_.find(id);
    if (it == orders_.end())
        return;
    Order order = std::move(it->second);
    orders_.erase(it);
    if (shown_ == id)
        shown_ = 0;
    if (screens_) {
        screens_->stopConfirming(id);
        if (order.page)
            screens_->closePage(id);
    }
    switch (heard) {
    case Heard::Paid:
        if (order.success)
            order.success(status, order.money);
        break;
    case Heard::Cancelled:
        if (order.failure)
            order.failure(status, kCancelledCode, order.money);
        break;
    case Heard::Failed:
        if (order.failure)
            order.failure(status, kFailedCode, order.money);
        break;
    case Heard::Unconfirmed:
        if (order.failure)
            order.failure(status, kUnconfirmedCode, order.money);
        break;
    }
}

void NBCheckoutOrders::closeAll()
{
    std::map<Id, Order> orders = std::move(orders_);
    orders_.clear();
    shown_ = 0;
    if (!screens_)
        return;
    for (const auto& [id, order] : orders) {
        screens_->stopConfirming(id);
        if (order.page)
            screens_->closePage(id);
    }
}

} // namespace tolvan
