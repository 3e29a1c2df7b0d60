/*
 * Keeps a table of page factories indexed by destination and makes a page by calling the factory
 * in that row. The table fills itself with the standard factories on first access, whichever
 * method comes first. Replacing a row affects later openings only; pages already made are not
 * tracked.
 */
#include "platformsdk/usercentre/NBSuPageOpeners.h"

#include "base/RuntimeLog.h"
#include "platformsdk/community/NBSuStrategyVC.h"
#include "platformsdk/ui/Page.h"
#include "platformsdk/usercentre/NBSuBillVC.h"
#include "platformsdk/usercentre/NBSuOrderVC.h"
#include "platformsdk/usercentre/NBSuSubNameVC.h"
#include "platformsdk/usercentre/NBUserMsgVC.h"
#include "platformsdk/welfare/NBSuCouponVC.h"
#include "platformsdk/welfare/NBSuWelfareVC.h"

#include <array>

namespace tolvan {
namespace {

using Destination = NBSuPageOpeners::Destination;

// Counted from the last enumerator: SubAccounts is 8, so there are 9 rows. A destination added
// after it would index past the table unless this line follows.
constexpr size_t kCount = size_t(Destination::SubAccounts) + 1;

// Each access to the table goes through here, which is what makes the first-use fill dependable. A
// row set before anything else is written after the defaults, so they do not overwrite it.
std::array<NBSuPageOpeners::Opener, kCount>& rows()
{
    static std::array<NBSuPageOpeners::Opener, kCount> table;
    // Filled on first use.
    static bool filled = false;
    if (!filled) {
        // Marked before filling, because fillRows() calls set(), which comes back here. Marked
        // afterwards, the two would call each other without end.
        filled = true;
        NBSuPageOpeners::fillRows();
    }
    return table;
}

// The kind is copied into the factory, so one helper serves the three ledger rows.
NBSuPageOpeners::Opener ledger(NBSuBillVC::Ledger kind)
{
    return [kind](const NBSuPageOpeners::Arguments&) { return std::make_unique<NBSuBillVC>(kind); };
}

} // namespace

// Writes all nine rows again, dropping any replacement. Each factory makes its page anew, and the
// values it needs from the arguments are handed over before the page is returned.
void NBSuPageOpeners::fillRows()
{
    set(Destination::Welfare, [](const Arguments& arguments) {
        auto page = std::make_unique<NBSuWelfareVC>();
        page->setSelectTab(arguments.selectTab);
        return page;
    });
    set(Destination::Strategy, [](const Arguments&) { return std::make_unique<NBSuStrategyVC>(); });
    set(Destination::Coupons, [](const Arguments&) { return std::make_unique<NBSuCouponVC>(); });
    set(Destination::CoinLedger, ledger(NBSuBillVC::Ledger::Coin));
    set(Destination::VoucherLedger, ledger(NBSuBillVC::Ledger::Voucher));
    set(Destination::StarCoinLedger, ledger(NBSuBillVC::Ledger::StarCoin));
    set(Destination::Reservations, [](const Arguments&) { return std::make_unique<NBSuOrderVC>(); });
    set(Destination::Messages, [](const Arguments& arguments) {
        auto page = std::make_unique<NBUserMsgVC>();
        // With default arguments the block is empty, and the page is still made.
        page->setRefreshBlock(arguments.messageRead);
        return page;
    });
    set(Destination::SubAccounts, [](const Arguments& arguments) {
        auto page = std::make_unique<NBSuSubNameVC>(arguments.iconUrl);
        page->setLogoutBlock(arguments.logout);
        return page;
    });
}

void NBSuPageOpeners::set(Destination destination, Opener opener)
{
    rows()[size_t(destination)] = std::move(opener);
}

bool NBSuPageOpeners::has(Destination destination)
{
    // An empty std::function converts to false, so this tells whether open() would find a factory,
    // without making a page.
    return bool(rows()[size_t(destination)]);
}

std::unique_ptr<Page> NBSuPageOpeners::open(Destination destination, const Arguments& arguments)
{
    // A reference into the static table, so the factory is not copied for the call.
    const Opener& opener = rows()[size_t(destination)];
    if (!opener) {
        runtimeLog(LogLevel::Warning, "user centre: no page is installed for %s", name(destination));
        return nullptr;
    }
    return opener(arguments);
}

const char* NBSuPageOpeners::name(Destination destination)
{
    switch (destination) {
    case Destination::Welfare:
        return "welfare";
    case Destination::Strategy:
        return "guides";
    case Destination::Coupons:
        return "coupons";
    case Destination::CoinLedger:
        return "coin ledger";
    case Destination::VoucherLedger:
        return "voucher ledger";
    case Destination::StarCoinLedger:
        return "star-coin ledger";
    case Destination::Reservations:
        return "reservations";
    case Destination::Messages:
        return "messages";
    case Destination::SubAccounts:
        // The last destination shares the final return, so a value outside the enumeration also
        // gets a printable name and never a null pointer for the log's %s.
        break;
    }
    return "sub-accounts";
}

} // namespace tolvan
