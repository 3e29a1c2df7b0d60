#include "platformsdk/checkout/NBCheckoutHandOver.h"

namespace tolvan {
namespace {

bool mayStillComplete(NBCheckoutHandOver::Stage stage, bool settled)
{
    return !settled && (stage == NBCheckoutHandOver::Stage::Paying || stage == NBCheckoutHandOver::Stage::Confirming);
}

} // namespace

NBCheckoutHandOver::Heard NBCheckoutHandOver::closing(Stage stage, bool settled)
{
    // The same reason that refuses a new order: the service may still take the money.
    if (mayStillComplete(stage, settled))
        return Heard::Nothing;
    // The result view speaks for the order however the page goes, so a payment it shows as
    // confirmed is a success whatever was reported before it.
    if (stage == Stage::ResultShown)
        return Heard::Result;
    if (settled)
        return Heard::Settled;
    // The player gave up before any outcome (a failed attempt leaves the order open).
    return Heard::Cancel;
}

NBCheckoutHandOver::Verdict NBCheckoutHandOver::newOrder(Stage stage, bool settled)
{
    if (mayStillComplete(stage, settled))
        return {false, Heard::Nothing};
    return {true, closing(stage, settled)};
}

} // namespace tolvan
