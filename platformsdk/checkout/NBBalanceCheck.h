#pragma once
// Settles a balance payment whose answer was lost (a time-out, a connection dropped after the
// order request went out) from what the service holds: the account's balance, asked with the
// pay-way request, against the one the checkout showed when the attempt began. The service
// takes a balance payment as the request comes, so a balance that fell by what was due says
// the attempt was charged. A balance that did not fall may yet fall (the request may still be
// on its way to the service), so the asking goes on at the result polling's pace and count;
// when it ends without the fall, the records could not tell, and the payment is unconfirmed.
// Replies that arrive after a stop are ignored. Main thread only.

#include "platform/MainThread.h"
#include "platform/PlistValue.h"
#include "platformsdk/ui/NBDecimal.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tolvan {

class NBBalanceCheck {
public:
    enum class Balance { Coins, Voucher, StarCoins };
    // What the attempt was sent with.
    struct Attempt {
        std::string user;
        Balance balance = Balance::Coins;
        // The balance the checkout showed; none when the service did not say.
        std::optional<NBDecimal> before;
        // What the request asked to be taken from it.
        std::optional<NBDecimal> due;
    };

    NBBalanceCheck();
    ~NBBalanceCheck();
    NBBalanceCheck(const NBBalanceCheck&) = delete;
    NBBalanceCheck& operator=(const NBBalanceCheck&) = delete;

    // `paid` once the balance shows the charge; `unconfirmed` once every question went
    // without it.
    void start(Attempt attempt, std::function<void()> paid, std::function<void()> unconfirmed);
    void stop();
    bool isRunning() const { return running_; }

    // Whether the pay-way reply shows the attempt charged.
    static bool showsCharge(const Attempt& attempt, const PlistValue& reply);

private:
    void ask();
    void answered(bool charged);

    Attempt attempt_;
    std::function<void()> paid_;
    std::function<void()> unconfirmed_;
    MainThread::Delayed next_;
    int sent_ = 0;
    int maxRequests_ = 0;
    int pending_ = 0;
    bool questionsDone_ = false;
    bool running_ = false;
    // Bumped by every start and stop, so replies of an earlier round are dropped.
    std::shared_ptr<unsigned> round_;
};

} // namespace tolvan
