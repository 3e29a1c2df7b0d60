#pragma once
// The pages the user centre's tab bar and account home open, as one table: a row a
// destination, each making a new page (the welfare, guides and coupon pages come from their
// own libraries). Tests may put other pages into a row; a destination whose row is empty opens
// nothing (and says so in the log).

#include <functional>
#include <memory>
#include <string>

namespace tolvan {

class Page;

class NBSuPageOpeners {
public:
    enum class Destination {
        Welfare,
        Strategy,
        Coupons,
        CoinLedger,
        VoucherLedger,
        StarCoinLedger,
        Reservations,
        Messages,
        SubAccounts,
    };

    // What an opener may need from the page that opens it.
    struct Arguments {
        // The account's avatar address (sub-accounts).
        std::string iconUrl;
        // The account home's logout (sub-accounts).
        std::function<void()> logout;
        // A message was marked read (message centre).
        std::function<void()> messageRead;
        // Shows another tab of the tab bar (the welfare page's rebate button).
        std::function<void(int tab)> selectTab;
    };

    using Opener = std::function<std::unique_ptr<Page>(const Arguments& arguments)>;

    // Replaces a row; an empty opener empties it.
    static void set(Destination destination, Opener opener);
    static bool has(Destination destination);
    // A new page for the destination; null when its row is empty.
    static std::unique_ptr<Page> open(Destination destination, const Arguments& arguments = {});
    // Every row as it is at start (also after a test changed them).
    static void fillRows();

    static const char* name(Destination destination);
};

} // namespace tolvan
