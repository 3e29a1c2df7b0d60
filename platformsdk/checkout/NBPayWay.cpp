/*
 * Keeps the payable codes in one constant table and finds a row by scanning it, so the pointer
 * handed out stays good for the whole run.
 */
#include "platformsdk/checkout/NBPayWay.h"

namespace tolvan {
namespace {

const NBPayWay kPayWays[] = {
    {1, NBPayWay::Kind::Coins, "pelo_pay_ptbIcon", ""},
    {4, NBPayWay::Kind::Voucher, "pelo_pay_djqIcon", ""},
    {5, NBPayWay::Kind::App, "pelo_pay_alipayIcon", "AlipayappBillion/apppay"},
    {31, NBPayWay::Kind::App, "pelo_pay_alipayIcon", "AlipayappotherBillion/apppay"},
    {6, NBPayWay::Kind::WeChat, "pelo_pay_wxIcon", "Wxh5Billion/h5pay"},
    {32, NBPayWay::Kind::WeChat, "pelo_pay_wxIcon", "Wxh5otherBillion/h5pay"},
    {10, NBPayWay::Kind::StarCoins, "nb_tabbar_xin", ""},
};

} // namespace

const NBPayWay* NBPayWay::find(int code)
{
    // No code appears twice, so the order of the rows does not affect the answer.
    for (const NBPayWay& way : kPayWays) {
        if (way.code == code)
            return &way;
    }
    return nullptr;
}

} // namespace tolvan
