#pragma once
// Keeps the rest of a gesture that closed one of the screens over the game from acting on the
// game beneath. A player double-clicks by habit: the first click of a double click on a button
// that closes a screen closes it, and the second would land on whatever the screen covered.
// The host of the screens tells the guard when a pointer press closed a screen; the game view
// asks it about each press that reaches the game: one within the desktop's double-click time
// of that press belongs to the closing gesture and goes nowhere (with what follows it up to
// its release, which the game view drops). Times are the events' own, in milliseconds of the
// display server's clock, which wraps. Main thread only.

#include <cstdint>
#include <optional>

namespace tolvan {

class ClosingGestureGuard {
public:
    // The one guard of the process: the screens' host and the game view share the window.
    static ClosingGestureGuard& shared();

    // A pointer press at `time` closed a screen (or started the gesture that did).
    void layerClosedByPress(uint32_t time);
    // Whether a press at `time` that reaches the game belongs to the gesture that closed a
    // screen, given the desktop's double-click time. A press without a time (0) cannot be
    // placed and is let through.
    bool belongsToClosingGesture(uint32_t time, uint32_t doubleClickMs) const;
    // Forgets the last closing press.
    void reset();

private:
    std::optional<uint32_t> closedAt_;
};

} // namespace tolvan
