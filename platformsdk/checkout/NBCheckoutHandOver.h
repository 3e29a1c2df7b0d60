#pragma once
// What an open order hears when its checkout closes or the game buys again while it is open.
// The order book (NBCheckoutOrders) says where the order stands; this answers what becomes of
// it and of a new one.
//
// An order whose payment may still complete (its order request sent, the payment client or
// the web payment page open for it, the service still being asked about it) keeps going
// whatever happens to its checkout: a new order is refused at once, answered as failed for
// itself, and a checkout that closes (the player leaves it) only goes, its order waiting for
// what the service finally says. Answering it cancelled or failed to make room, or because
// its page went, would tell the game an order ended unpaid that the service may yet record as
// paid. Any other open order ends as its own way out would end it (the outcome its result view
// shows, else a cancel, unless it was answered already) and a new checkout opens.

namespace tolvan {

class NBCheckoutHandOver {
public:
    // Where the open checkout's order stands.
    enum class Stage {
        // No attempt under way: the pay ways loading, a way chosen, or a failed attempt behind.
        Choosing,
        // An attempt under way: its order request sent, or the payment client or the web
        // payment page open for it.
        Paying,
        // The service is asked whether the payment went through.
        Confirming,
        // The result view shows an outcome: paid, cancelled, failed, or still unconfirmed
        // once the service was asked for the last time.
        ResultShown,
    };
    // What the open order hears.
    enum class Heard {
        // Nothing now: its payment goes on, and it hears what the service says.
        Nothing,
        // The outcome its result view shows (a failure while the payment is unconfirmed).
        Result,
        Cancel,
        // Nothing: it was answered already.
        Settled,
    };
    struct Verdict {
        bool newOrderOpens;
        Heard openOrder;
    };

    // The checkout closes: its way back, or giving way to a new order. `settled`: its order
    // has had its final answer.
    static Heard closing(Stage stage, bool settled);
    // The game buys again while the checkout is open.
    static Verdict newOrder(Stage stage, bool settled);
};

} // namespace tolvan
