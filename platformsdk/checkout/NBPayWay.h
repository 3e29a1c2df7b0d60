#pragma once
// The pay ways the checkout knows, as rows: the service's code, how the order is paid, the
// row's icon and, for app and web payments, the service path of the order.

#include <string>

namespace tolvan {

struct NBPayWay {
    enum class Kind { Coins, Voucher, StarCoins, App, WeChat };

    int code;
    Kind kind;
    const char* icon;
    // The order's service path (app and web payments); empty for the balances.
    const char* path;

    // A balance the service settles at once (coins, voucher balance, star coins); its row
    // shows what is left of it.
    bool isBalance() const { return kind == Kind::Coins || kind == Kind::Voucher || kind == Kind::StarCoins; }

    // The row of a code; null for a code that cannot be paid with.
    static const NBPayWay* find(int code);
};

} // namespace tolvan
