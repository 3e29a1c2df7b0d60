#pragma once
// The payment client, as the bridge uses it: pay an order, read a returned address. There is
// no payment app on the desktop, so this client stands in for one: it opens the platform
// service's cashier page for the order over the game, and the cashier answers by leading to
// our return scheme with the result in the query. That address goes where every address the
// application is opened with goes, the facade's URL hand-over, so the result reaches the
// bridge by the same road on either side. Main thread only.

#include "platform/PlistValue.h"

#include <functional>
#include <memory>
#include <string>

namespace tolvan {

class NBPayClient {
public:
    using Completion = std::function<void(const PlistValue& resultDic)>;

    static constexpr const char* kCashierPath = "pay/cashier";

    static NBPayClient& defaultService();

    // Opens the cashier for `orderString`; its result returns as an address of `scheme`.
    // `completion` hears only of a payment that ends inside the client (the cashier could
    // not be shown).
    void payOrder(const std::string& orderString, const std::string& scheme, Completion completion);
    // The result dictionary of a returned address: its query's "resultStatus", "memo" and
    // "result".
    void processOrderWithPaymentResult(const std::string& url, Completion completion);

    // The cashier's address for an order.
    static std::string cashierUrl(const std::string& orderString, const std::string& scheme);
    bool isCashierShown() const;
    // The page inside the cashier (tests drive it).
    class WebPane* cashierPane() const;
    // Takes the cashier away without a result.
    void closeCashier();

private:
    NBPayClient();
    ~NBPayClient();
    struct Cashier;
    std::unique_ptr<Cashier> cashier_;
};

} // namespace tolvan
