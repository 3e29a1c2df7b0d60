/*
 * Converts purchases and their outcomes to and from property lists, and prices between decimal
 * text and whole cents. A result nests its payment's dictionary under "payment", so both fromPlist
 * methods must read the keys their toPlist partners write. Reading tolerates missing keys by
 * falling back to defaults, and the price arithmetic uses integers throughout.
 */
#include "channel/PVGameSDKPayment.h"

#include "base/DecimalText.h"

#include <cctype>
#include <limits>

namespace tolvan {

PlistValue PVGameSDKPayment::toPlist() const
{
    PlistValue::Dict dict;
    dict["serialNumber"] = serialNumber;
    dict["itemID"] = itemID;
    dict["itemName"] = itemName;
    dict["itemPriceCents"] = itemPriceCents;
    dict["itemOrigPriceCents"] = itemOrigPriceCents;
    dict["itemCount"] = int64_t(itemCount);
    dict["paymentDes"] = paymentDes;
    dict["reserved"] = reserved;
    dict["appleGoodsID"] = appleGoodsID;
    return dict;
}

PVGameSDKPayment PVGameSDKPayment::fromPlist(const PlistValue& value)
{
    PVGameSDKPayment payment;
    auto text = [&](const char* key) {
        const PlistValue* found = value.find(key);
        return found ? found->toString() : std::string();
    };
    auto number = [&](const char* key, int64_t fallback) {
        const PlistValue* found = value.find(key);
        return found ? found->toInteger(fallback) : fallback;
    };
    payment.serialNumber = text("serialNumber");
    payment.itemID = text("itemID");
    payment.itemName = text("itemName");
    payment.itemPriceCents = number("itemPriceCents", 0);
    payment.itemOrigPriceCents = number("itemOrigPriceCents", 0);
    int64_t count = number("itemCount", 1);
    // Counts that do not fit 32 unsigned bits, such as -1 or 4294967296, become 1 instead of
    // wrapping. A 0 is kept, and itemSumCents treats it as 1.
    payment.itemCount = count < 0 || count > int64_t(UINT32_MAX) ? 1 : uint32_t(count);
    payment.paymentDes = text("paymentDes");
    payment.reserved = text("reserved");
    payment.appleGoodsID = text("appleGoodsID");
    return payment;
}

std::optional<int64_t> parseDecimalCents(std::string_view text)
{
    // The whole text or nothing: "6元" is no price of 6, and the checkout refuses such text too.
    if (!isDecimalText(text))
        return std::nullopt;
    size_t i = 0;
    bool negative = false;
    // Reading the first character relies on isDecimalText having refused empty text.
    if (text[i] == '-' || text[i] == '+')
        negative = text[i++] == '-';
    // Prices beyond this are not prices; refusing them keeps the arithmetic exact.
    constexpr int64_t limit = std::numeric_limits<int64_t>::max() / 1000;
    int64_t whole = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        whole = whole * 10 + (text[i++] - '0');
        // Tested after each digit, so the next multiplication by ten, and the one by a hundred
        // below, cannot overflow.
        if (whole > limit)
            return std::nullopt;
    }
    int fraction[3] = {0, 0, 0};
    if (i < text.size() && text[i] == '.') {
        ++i;
        for (int place = 0; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i, ++place) {
            // Digits after the third are skipped: they cannot move the value across the half-cent
            // mark.
            if (place < 3)
                fraction[place] = text[i] - '0';
        }
    }
    // Absent digits count as 0, so "6.5" gives 600 + 50 + 0 = 650.
    int64_t cents = whole * 100 + fraction[0] * 10 + fraction[1];
    // Half away from zero: a third decimal of 5 or more is at least half a cent.
    if (fraction[2] >= 5)
        ++cents;
    // The sign comes last, so rounding works on the magnitude: "1.005" gives 101 and "-1.005"
    // gives -101.
    return negative ? -cents : cents;
}

std::string formatCents(int64_t cents)
{
    // Kept apart because dividing would lose it below one unit: -5 becomes "-0.05".
    std::string sign = cents < 0 ? "-" : "";
    // Negating as unsigned also works for the lowest int64_t, which has no positive counterpart.
    uint64_t magnitude = cents < 0 ? uint64_t(0) - uint64_t(cents) : uint64_t(cents);
    std::string fraction = std::to_string(magnitude % 100);
    if (fraction.size() < 2)
        fraction.insert(0, "0");
    return sign + std::to_string(magnitude / 100) + "." + fraction;
}

PlistValue PVGameSDKPaymentResult::toPlist() const
{
    PlistValue::Dict plist {{"resultCode", int64_t(resultCode)}, {"payment", payment.toPlist()}};
    // Both flags are written only when true; fromPlist reads an absent one as false.
    if (orderOpen)
        plist["orderOpen"] = true;
    if (unconfirmed)
        plist["unconfirmed"] = true;
    return plist;
}

PVGameSDKPaymentResult PVGameSDKPaymentResult::fromPlist(const PlistValue& value)
{
    PVGameSDKPaymentResult result;
    // A missing code leaves the struct's own Failed, so an incomplete result never reads as paid.
    if (const PlistValue* code = value.find("resultCode"))
        result.resultCode = int32_t(code->toInteger(Failed));
    if (const PlistValue* payment = value.find("payment"))
        result.payment = PVGameSDKPayment::fromPlist(*payment);
    if (const PlistValue* open = value.find("orderOpen"))
        result.orderOpen = open->toBool();
    if (const PlistValue* unconfirmed = value.find("unconfirmed"))
        result.unconfirmed = unconfirmed->toBool();
    return result;
}

} // namespace tolvan
