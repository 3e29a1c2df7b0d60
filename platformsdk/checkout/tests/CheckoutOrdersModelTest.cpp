// The order book against the checkout's order model: every sequence of up to seven events of
// the game, the player, the accounts, the payment client and a service that fails as real
// ones do (answers lost after a charge, late or twice; payments recorded late), and thousands
// of longer random ones, each checked after every step and once everything under way has
// ended. The book's
// verdicts are carried out by screens of the test's own that only do what they are told, so
// a verdict that leaves a checkout shown, a payment screen open or a question out shows.
//
// TOLVAN_CHECKOUT_MODEL_SEED replays random runs from that seed (with
// TOLVAN_CHECKOUT_MODEL_RUNS, how many); TOLVAN_CHECKOUT_MODEL_EVENTS plays one sequence
// ("Buy,PayBalance,Back,OrderOk") in their place.

#include "platformsdk/checkout/NBCheckoutOrders.h"
#include "platformsdk/checkout/tests/support/CheckoutModel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <map>
#include <set>
#include <optional>
#include <sstream>

using namespace tolvan;
using namespace tolvan::test::model;

namespace {

using Id = NBCheckoutOrders::Id;

// The book, and screens that carry its verdicts out to the letter.
class BookCheckout final : public CheckoutUnderTest, public NBCheckoutOrders::Screens {
public:
    // Questions about one payment before the asking gives up.
    static constexpr int kQuestions = 2;

    BookCheckout() { book_.setScreens(this); }

    bool buy(int n) override
    {
        const Id id = book_.open(account_, Model::moneyOf(n), model_->success(n), model_->failure(n));
        if (!id)
            return false;
        orderOf_[id] = n;
        pages_.insert(id);
        due_[id] = 10 * n;
        return true;
    }

    void accountChanged(const std::string& user) override
    {
        account_ = user;
        book_.accountChanged(user);
    }

    void chooseVoucher() override
    {
        // The page lets a voucher change what is due only when the book does.
        Id id = shownPage();
        if (id && top() == Top::Checkout && book_.mayChangeAmounts(id))
            --due_[id];
    }

    void pay(Road road) override
    {
        if (Id id = shownPage())
            book_.pay(id, road == Road::Balance ? NBCheckoutOrders::Road::Balance
                          : road == Road::App   ? NBCheckoutOrders::Road::App
                                                : NBCheckoutOrders::Road::Web);
    }

    void back() override
    {
        switch (top()) {
        case Top::Cashier: {
            Id id = std::exchange(cashierFor_, 0);
            book_.paymentClientAnswered(id, "取消充值", NBPayError {"支付失败,用户取消支付", 6001, "用户中途取消"});
            break;
        }
        case Top::WebPage:
            book_.webPageReturned(webPageFor_);
            break;
        case Top::Result:
            book_.resultLeft(shownPage());
            break;
        case Top::Checkout:
            book_.back(shownPage());
            break;
        case Top::None:
            break;
        }
    }

    void cashierPays(int n) override
    {
        Id id = std::exchange(cashierFor_, 0);
        book_.paymentClientPaid(id, "M" + std::to_string(n));
    }

    void cashierFails() override
    {
        Id id = std::exchange(cashierFor_, 0);
        book_.paymentClientAnswered(id, "充值失败", NBPayError {"支付失败", 4000, "余额不足"});
    }

    void drain() override
    {
        while (!later_.empty()) {
            auto task = std::move(later_.front());
            later_.pop_front();
            task();
        }
    }

    Observed observe() override
    {
        Observed seen;
        for (Id id : pages_)
            seen.shown.push_back(orderOf_[id]);
        seen.top = top();
        seen.cashierFor = cashierFor_ ? orderOf_[cashierFor_] : 0;
        seen.webPageFor = webPageFor_ ? orderOf_[webPageFor_] : 0;
        for (const auto& [id, asked] : asking_)
            seen.confirming.insert(orderOf_[id]);
        for (Id id : pages_)
            seen.due[orderOf_[id]] = due_[id];
        return seen;
    }

    // The screens.
    void closePage(Id id) override
    {
        pages_.erase(id);
        results_.erase(id);
        // The web payment page stands in the checkout's own stack, and the cashier is the
        // checkout's: both go with it.
        if (webPageFor_ == id)
            webPageFor_ = 0;
        if (cashierFor_ == id)
            cashierFor_ = 0;
    }
    void setPayable(Id, bool) override {}
    void toast(const std::string&) override {}
    void sendOrder(Id id, NBCheckoutOrders::Road road, NBCheckoutOrders::Attempt attempt) override
    {
        const Road modelRoad = road == NBCheckoutOrders::Road::Balance ? Road::Balance
                               : road == NBCheckoutOrders::Road::App   ? Road::App
                                                                       : Road::Web;
        model_->service.add({ModelService::Kind::Order, orderOf_[id], modelRoad,
                             [this, id, modelRoad, attempt](ModelService::Reply reply) {
                                 answerOrder(id, attempt, modelRoad, reply);
                             },
                             book_.user(id), due_[id]});
    }
    void openPaymentClient(Id id, const AlipayInfo&) override { cashierFor_ = id; }
    void openWebPage(Id id, const std::string&) override { webPageFor_ = id; }
    void closeWebPage(Id id) override
    {
        if (webPageFor_ == id)
            webPageFor_ = 0;
    }
    void showResult(Id id, const NBCheckoutOrders::Result& result) override { results_[id] = result; }
    void startConfirming(Id id, NBCheckoutOrders::Road, const std::string&, const std::string& user) override
    {
        asking_[id] = 0;
        askingAs_[id] = user;
        ask(id);
    }
    void stopConfirming(Id id) override
    {
        if (asking_.erase(id))
            model_->service.forget(orderOf_[id], ModelService::Kind::Poll);
    }
    void later(std::function<void()> task) override { later_.push_back(std::move(task)); }

private:
    Id shownPage() const { return pages_.empty() ? 0 : *pages_.begin(); }

    Top top() const
    {
        if (cashierFor_)
            return Top::Cashier;
        Id page = shownPage();
        if (!page)
            return Top::None;
        if (results_.count(page))
            return Top::Result;
        if (webPageFor_ == page)
            return Top::WebPage;
        return Top::Checkout;
    }

    void answerOrder(Id id, NBCheckoutOrders::Attempt attempt, Road road, ModelService::Reply reply)
    {
        using Reply = ModelService::Reply;
        const std::string number = "W" + std::to_string(orderOf_[id]);
        switch (reply) {
        case Reply::Ok:
            if (road == Road::Balance)
                book_.balancePaid(id, attempt, "支付成功");
            else if (road == Road::App)
                book_.appOrderPlaced(id, attempt, AlipayInfo {}, number);
            else
                book_.webOrderPlaced(id, attempt, "http://127.0.0.1/pay/page", number);
            break;
        case Reply::Refused:
            if (road == Road::Balance)
                book_.attemptFailed(id, attempt, "余额不足", "余额不足", "2");
            else
                book_.attemptFailed(id, attempt, "下单失败", "无法通知服务器", "3");
            break;
        case Reply::RefusedMinusOne:
            book_.attemptFailed(id, attempt, "系统繁忙", "系统繁忙", "-1");
            break;
        case Reply::Unreachable:
            // Refused before it went out: nothing can have been charged.
            if (road == Road::Balance)
                book_.attemptFailed(id, attempt, "服务器错误", "服务器错误", "501");
            else
                book_.attemptFailed(id, attempt, "服务器错误", "无法通知服务器", "3");
            break;
        case Reply::TimedOut:
            // Out and no answer: a balance payment may have been taken; an app or web order
            // takes nothing until it is paid.
            if (road == Road::Balance)
                book_.attemptUnknown(id, attempt);
            else
                book_.attemptFailed(id, attempt, "服务器错误", "无法通知服务器", "3");
            break;
        case Reply::Free:
            book_.orderFree(id, attempt);
            break;
        case Reply::Paid:
        case Reply::NotYet:
            break;
        }
    }

    // One question about the payment; the asking goes on until the service confirms it or
    // the last question was answered.
    void ask(Id id)
    {
        ++asking_[id];
        ModelService::Request question {ModelService::Kind::Poll, orderOf_[id], Road::App, [this, id](ModelService::Reply reply) {
                                 auto it = asking_.find(id);
                                 if (it == asking_.end())
                                     return;
                                 if (reply == ModelService::Reply::Paid) {
                                     stopConfirming(id);
                                     book_.confirmed(id);
                                 } else if (it->second < kQuestions) {
                                     ask(id);
                                 } else {
                                     stopConfirming(id);
                                     book_.unconfirmed(id);
                                 }
                             }};
        question.user = askingAs_[id];
        model_->service.add(std::move(question));
    }

    NBCheckoutOrders book_;
    std::map<Id, int> orderOf_;
    std::set<Id> pages_;
    std::map<Id, NBCheckoutOrders::Result> results_;
    Id cashierFor_ = 0;
    Id webPageFor_ = 0;
    std::map<Id, int> asking_;
    std::map<Id, std::string> askingAs_;
    std::map<Id, int> due_;
    std::string account_ = "A";
    std::deque<std::function<void()>> later_;
};

Walker walker() { return Walker([] { return std::make_unique<BookCheckout>(); }); }

std::string report(const Walker::Failure& failure)
{
    std::ostringstream text;
    text << failure.violation << "\n  after: " << describe(failure.events);
    if (failure.seed)
        text << "\n  replay: TOLVAN_CHECKOUT_MODEL_SEED=" << failure.seed << " TOLVAN_CHECKOUT_MODEL_RUNS=1";
    text << "\n  or: TOLVAN_CHECKOUT_MODEL_EVENTS=" << describe(failure.events);
    return text.str();
}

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

// Every sequence of up to seven events (TOLVAN_CHECKOUT_MODEL_DEPTH for another depth: eight
// take a minute), split by its
// first event so that the parts run side by side; each reports how many sequences it walked.
class EverySequence : public ::testing::TestWithParam<Event> {};

TEST_P(EverySequence, KeepsEveryPromise)
{
    const int depth = int(envNumber("TOLVAN_CHECKOUT_MODEL_DEPTH", 7));
    Walker walk = walker();
    auto start = std::chrono::steady_clock::now();
    auto failure = walk.every(depth, worldEvents(), GetParam());
    auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("from %s: %llu sequences of up to %d events, %llu steps, %.1f s\n", name(GetParam()),
                static_cast<unsigned long long>(walk.sequences), depth, static_cast<unsigned long long>(walk.steps),
                seconds);
    if (failure)
        FAIL() << report(walk.shrink(*failure)) << "\n  (as found: " << describe(failure->events) << ")";
}

// A sequence's first event: what is enabled with nothing open.
INSTANTIATE_TEST_SUITE_P(CheckoutOrdersModel, EverySequence,
                         ::testing::Values(Event::Buy, Event::ArmAnswer, Event::ArmSuccess),
                         [](const ::testing::TestParamInfo<Event>& info) { return std::string(name(info.param)); });

TEST(CheckoutOrdersModel, RandomLongSequencesKeepEveryPromise)
{
    Walker walk = walker();
    // A sequence named by hand is played in place of the random ones.
    if (auto given = givenEvents()) {
        if (auto failure = walk.play(*given))
            FAIL() << report(*failure);
        return;
    }
    const uint64_t seed = envNumber("TOLVAN_CHECKOUT_MODEL_SEED", 81000);
    const int runs = int(envNumber("TOLVAN_CHECKOUT_MODEL_RUNS", 20000));
    auto failure = walk.random(seed, runs, 40, worldEvents());
    std::printf("%llu random sequences of up to 40 events from seed %llu, %llu steps\n",
                static_cast<unsigned long long>(walk.sequences), static_cast<unsigned long long>(seed),
                static_cast<unsigned long long>(walk.steps));
    if (failure) {
        Walker::Failure shrunk = walk.shrink(*failure);
        shrunk.seed = failure->seed;
        FAIL() << report(shrunk) << "\n  (as found: " << describe(failure->events) << ")";
    }
}

} // namespace
