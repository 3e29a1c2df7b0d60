#pragma once
// One purchase, and its outcome. Prices are whole hundredths of the currency unit, so the
// amount ordered is exactly what the game asked for.

#include "platform/PlistValue.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvan {

struct PVGameSDKPayment {
    std::string serialNumber;
    std::string itemID;
    std::string itemName;
    int64_t itemPriceCents = 0;
    int64_t itemOrigPriceCents = 0;
    uint32_t itemCount = 1;
    std::string paymentDes;
    std::string reserved;
    std::string appleGoodsID;

    // Price times count, a count of 0 taken as 1.
    int64_t itemSumCents() const { return itemPriceCents * (itemCount == 0 ? 1 : itemCount); }

    PlistValue toPlist() const;
    static PVGameSDKPayment fromPlist(const PlistValue& value);
};

// A decimal text ("6.00", "12", "-0.5") in hundredths, rounded half away from zero; none when
// the text is not wholly a number (isDecimalText: "6元", " 12", "1e3").
std::optional<int64_t> parseDecimalCents(std::string_view text);
// "6.00" for 600.
std::string formatCents(int64_t cents);

struct PVGameSDKPaymentResult {
    static constexpr int32_t Paid = 0;
    static constexpr int32_t Cancelled = 4;
    static constexpr int32_t Failed = 1000;

    int32_t resultCode = Failed;
    PVGameSDKPayment payment;
    // A failed attempt on a checkout that stays open for another: the purchase is not settled
    // yet, and a later result settles it.
    bool orderOpen = false;
    // Not known to have failed: the platform had not confirmed the payment when it stopped
    // asking, and may yet record it (the game's server hears of every payment it takes).
    bool unconfirmed = false;

    // What travels as the notice's user information: "resultCode" and "payment".
    PlistValue toPlist() const;
    static PVGameSDKPaymentResult fromPlist(const PlistValue& value);
};

} // namespace tolvan
