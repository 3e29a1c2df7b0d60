#pragma once
// Who hears what when the checkout closes or the game buys again while it is open. The
// checkout reports where its order stands; this answers what becomes of that order and of a
// new one, and the checkout obeys.
//
// An order whose payment may still complete (its order request sent, the payment client or
// the web payment page open for it, the service still being asked about it) keeps its
// checkout: a new order is refused at once, answered as failed for itself, and the order under
// way goes on until the player leaves its result view, so that the game hears what the
// service finally said. Answering it cancelled or failed to make room would tell the game an
// order ended unpaid that the service may yet record as paid. Any other open order ends as
// its own way out would end it (the outcome its result view shows, else a cancel, unless it
// was answered already) and the new checkout opens.

namespace tolvan {

class NBCheckoutHandOver {
public:
    // Where the open checkout's order stands.
    enum class Stage {
        // No attempt under way: the pay ways loading, a way chosen, or a refused attempt behind.
        Choosing,
        // An attempt under way: its order request sent, or the payment client or the web
        // payment page open for it.
        Paying,
        // The result view waits while the service is asked about the payment.
        Confirming,
        // The result view shows an outcome: paid, cancelled, failed, or still unconfirmed
        // once the service was asked for the last time.
        ResultShown,
    };
    // What the open order hears.
    enum class Heard {
        // Nothing now: its payment goes on.
        Nothing,
        // The outcome its result view shows (a failure while the payment is unconfirmed).
        Result,
        Cancel,
        // Nothing: it was answered during this opening already.
        Settled,
    };
    struct Verdict {
        bool newOrderOpens;
        Heard openOrder;
    };

    // The checkout closes: its back action, or giving way to a new order. `settled`: its
    // order was answered during this opening.
    static Heard closing(Stage stage, bool settled);
    // The game buys again while the checkout is open.
    static Verdict newOrder(Stage stage, bool settled);
};

} // namespace tolvan
