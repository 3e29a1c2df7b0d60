#include "platformsdk/checkout/NBCheckoutOrders.h"

#include "platformsdk/checkout/NBCheckoutHandOver.h"
#include "platformsdk/ui/NorbSDK.h"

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

// The result view while the service is asked: a failure until it confirms the payment.
NBCheckoutOrders::Result waitingResult()
{
    return {NBPayError {"支付失败", 1, ""}, NBCheckoutOrders::kUnconfirmedText, NBCheckoutOrders::kWaitingText, true};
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

bool NBCheckoutOrders::paymentUnderWay() const
{
    for (const auto& [id, order] : orders_) {
        if (underWay(order.stage))
            return true;
    }
    return false;
}

NBCheckoutOrders::Id NBCheckoutOrders::open(const std::string& money, Success success, Failure failure)
{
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
    if (screens_) {
        screens_->setPayable(id, false);
        screens_->sendOrder(id, road);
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

void NBCheckoutOrders::balancePaid(Id id, const std::string& message)
{
    const Order* order = live(id);
    if (!order || order->stage != Stage::Ordering || order->road != Road::Balance)
        return;
    finish(id, Heard::Paid, message);
}

void NBCheckoutOrders::attemptFailed(Id id, const std::string& toast, const std::string& message,
                                     const std::string& code)
{
    Order* order = live(id);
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

void NBCheckoutOrders::appOrderPlaced(Id id, const AlipayInfo& info)
{
    Order* order = live(id);
    if (!order || order->stage != Stage::Ordering || order->road != Road::App)
        return;
    if (!order->page) {
        // The player left before the order came: no payment opens for it.
        finish(id, Heard::Cancelled, kCancelledText);
        return;
    }
    order->stage = Stage::InClient;
    if (screens_)
        screens_->openPaymentClient(id, info);
}

void NBCheckoutOrders::webOrderPlaced(Id id, const std::string& url, const std::string& orderNumber)
{
    Order* order = live(id);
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

void NBCheckoutOrders::orderFree(Id id)
{
    Order* order = live(id);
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
        screens_->startConfirming(id, orderNumber);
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
        screens_->startConfirming(id, order->orderNumber);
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
    if (!order->page) {
        finish(id, Heard::Failed, kUnconfirmedText);
        return;
    }
    // It stays at "支付中...": nobody said it failed, only that it could not be confirmed.
    showResult(id, *order, waitingResult());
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
