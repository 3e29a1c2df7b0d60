// Who hears what when the game buys again over its open checkout, and when the checkout
// closes: one row per place an order can stand.

#include "platformsdk/checkout/NBCheckoutHandOver.h"

#include <gtest/gtest.h>

using namespace tolvan;

namespace {

using Stage = NBCheckoutHandOver::Stage;
using Heard = NBCheckoutHandOver::Heard;

TEST(CheckoutHandOverTest, ANewOrderNeverEndsAPaymentThatMayStillComplete)
{
    struct Case {
        const char* name;
        Stage stage;
        bool settled;
        bool newOrderOpens;
        Heard openOrder;
        // What the open order hears when the player closes the checkout instead.
        Heard onClose;
    };
    const Case cases[] = {
        // The pay ways loading, a way chosen, or a refused attempt behind.
        {"no attempt under way", Stage::Choosing, false, true, Heard::Cancel, Heard::Cancel},
        // Nothing of it can complete any more: the next order opens.
        {"balance paid, page closing", Stage::Paying, true, true, Heard::Settled, Heard::Settled},
        // The order request sent, the cashier open, or the web payment page open (its payment
        // maybe made already): the new order is refused and the first goes on; closed, its
        // checkout goes and the order waits for the service's word.
        {"attempt under way", Stage::Paying, false, false, Heard::Nothing, Heard::Nothing},
        // Paid at the cashier or back from the web page, the service not yet asked to the end.
        {"result view confirming", Stage::Confirming, false, false, Heard::Nothing, Heard::Nothing},
        {"result view with an outcome", Stage::ResultShown, false, true, Heard::Result, Heard::Result},
        {"confirmed after a refused attempt was told", Stage::ResultShown, true, true, Heard::Result, Heard::Result},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NBCheckoutHandOver::Verdict verdict = NBCheckoutHandOver::newOrder(c.stage, c.settled);
        EXPECT_EQ(verdict.newOrderOpens, c.newOrderOpens);
        EXPECT_EQ(verdict.openOrder, c.openOrder);
        EXPECT_EQ(NBCheckoutHandOver::closing(c.stage, c.settled), c.onClose);
    }
}

} // namespace
