#include "platformsdk/checkout/NBCheckoutHandOver.h"

namespace tolvan {

NBCheckoutHandOver::Heard NBCheckoutHandOver::closing(Stage stage, bool settled)
{
    // The result view speaks for the order however the page goes, so a payment it shows as
    // confirmed is a success whatever was reported before it.
    if (stage == Stage::Confirming || stage == Stage::ResultShown)
        return Heard::Result;
    if (settled)
        return Heard::Settled;
    // The player gave up before any outcome (a refused attempt leaves the order open).
    return Heard::Cancel;
}

NBCheckoutHandOver::Verdict NBCheckoutHandOver::newOrder(Stage stage, bool settled)
{
    if (stage == Stage::Paying || stage == Stage::Confirming)
        return {false, Heard::Nothing};
    return {true, closing(stage, settled)};
}

} // namespace tolvan
