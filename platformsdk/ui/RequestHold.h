#pragma once
// A control whose tap sends a request the player means to send once: a login or submit button,
// a sub-account row, a claim. The tap takes the hold and every tap while it is held does
// nothing, so the second click of a double click sends nothing. The answers after which the
// control is usable again (a transport failure, a refusal that leaves the form open) let go of
// it, and so does the control's screen when it is shown afresh; an answer that moves the
// screen on keeps it. Copies share one hold, so a control's handler may carry its own.
// Main thread only.

#include <cstdint>
#include <memory>
#include <utility>

namespace tolvan {

class RequestHold {
public:
    // Takes the hold for a tap; false while it is held, and the tap is to do nothing.
    [[nodiscard]] bool take();
    bool isHeld() const;
    // The control is usable again.
    void release();
    // `answer` with the hold let go first, for an answer of the request the last take() sent.
    // An answer of an earlier tap, arriving after the hold was let go and taken again, leaves
    // the newer hold alone.
    template <typename F> auto releasing(F answer) const
    {
        return [state = state_, taken = state_->taken, answer = std::move(answer)](auto&&... args) {
            if (state->taken == taken)
                state->held = false;
            answer(std::forward<decltype(args)>(args)...);
        };
    }

private:
    struct State {
        bool held = false;
        // Counts the takes, so that an answer knows whether it still speaks for the hold.
        uint64_t taken = 0;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace tolvan
