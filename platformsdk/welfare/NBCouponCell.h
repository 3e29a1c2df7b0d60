#pragma once
// The row of a discount coupon: a coloured stub at the left (the amount) and the coupon's
// texts beside it. The look class picks the stub's picture (claimable, usable, spent).

#include <vector>

namespace Gtk {
class Widget;
} // namespace Gtk

namespace tolvan {

class NBCouponCell {
public:
    // A new managed row named "cell", `height` high.
    static Gtk::Widget* create(const char* look, const std::vector<Gtk::Widget*>& stub,
                               const std::vector<Gtk::Widget*>& texts, int height);
};

} // namespace tolvan
