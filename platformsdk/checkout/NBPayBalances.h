#pragma once
// What the player holds, from the pay-way reply: platform coins, voucher balance and star
// coins (the latter two in yuan), exact as the service sent them.

#include "platformsdk/ui/NBDecimal.h"

#include <optional>

namespace tolvan {

struct NBPayBalances {
    std::optional<NBDecimal> ptb;
    std::optional<NBDecimal> djq;
    std::optional<NBDecimal> xin;
};

} // namespace tolvan
