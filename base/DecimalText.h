#pragma once
// The one rule by which a text is an amount of money at all, shared by every reader of amounts
// (the channel bridge reading a game's price, the SDK's checkout reading an order's amount), so
// that a text one of them takes as a number no other refuses.

#include <string_view>

namespace tolvan {

// Whether the whole text is one plain decimal number: an optional sign, then digits with at
// most one point among them, at least one digit ("6", "6.00", "+6", "-0.5", "10.", ".5"). A
// space, a unit, an exponent or a second point make a text no number (" 6", "6元", "1e3",
// "6.0.0", "").
bool isDecimalText(std::string_view text);

} // namespace tolvan
