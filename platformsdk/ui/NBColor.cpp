/*
 * Converts hexadecimal colour text and packed integers into components from 0 to 1, and writes
 * them back as CSS. Text that cannot be read gives the clear colour, not an error, so a caller
 * cannot tell bad text from a fully transparent colour.
 */
#include "platformsdk/ui/NBColor.h"

#include <charconv>
#include <string>

namespace tolvan {

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    // Lower case also ends here, so the text must be put in upper case first.
    return -1;
}

} // namespace

NBColor NBColor::colorWithHexString(std::string_view text)
{
    static constexpr std::string_view blanks = " \t\r\n\v\f";
    size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return clear();
    }
    std::string upper(text.substr(first, text.find_last_not_of(blanks) - first + 1));
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') {
            c = char(c - 32);
        }
    }
    if (upper.size() < 6) {
        return clear();
    }
    std::string_view digits = upper;
    if (digits.starts_with("0X")) {
        digits.remove_prefix(2);
    }
    if (digits.starts_with("#")) {
        digits.remove_prefix(1);
    }
    // The length is checked again without the prefix: "#12345" has six characters and passes the
    // first check, but leaves five digits.
    if (digits.size() != 6) {
        return clear();
    }
    int parts[3];
    for (int i = 0; i < 3; ++i) {
        int high = hexDigit(digits[size_t(2 * i)]);
        int low = hexDigit(digits[size_t(2 * i + 1)]);
        if (high < 0 || low < 0) {
            return clear();
        }
        parts[i] = high * 16 + low;
    }
    return {parts[0] / 255.0, parts[1] / 255.0, parts[2] / 255.0, 1.0};
}

NBColor NBColor::fromHexValue(uint32_t value, double alpha)
{
    return {((value >> 16) & 0xff) / 255.0, ((value >> 8) & 0xff) / 255.0, (value & 0xff) / 255.0, alpha};
}

NBColor NBColor::fromHexValue(uint32_t value)
{
    uint32_t alphaBits = (value >> 24) & 0xff;
    // Zero alpha bits mean that no alpha was given: 0x80FF0000 has alpha 128 / 255, 0x00FF0000 is
    // opaque.
    return fromHexValue(value, alphaBits != 0 ? alphaBits / 255.0 : 1.0);
}

NBColor NBColor::fromShortHexValue(uint32_t value, double alpha)
{
    // Four bits reach 15, so dividing by 15 makes 0xF full intensity.
    return {((value >> 8) & 0xf) / 15.0, ((value >> 4) & 0xf) / 15.0, (value & 0xf) / 15.0, alpha};
}

std::string NBColor::css() const
{
    // to_chars, not printf: GTK sets the user's locale, whose decimal comma CSS would refuse.
    char alphaText[32];
    auto end = std::to_chars(alphaText, alphaText + sizeof alphaText, alpha, std::chars_format::general, 3).ptr;
    // Adding 0.5 rounds to the nearest step: 0.5 gives 127.5 + 0.5 = 128.
    auto channel = [](double value) { return std::to_string(int(value * 255 + 0.5)); };
    return "rgba(" + channel(red) + "," + channel(green) + "," + channel(blue) + "," +
           std::string(alphaText, end) + ")";
}

} // namespace tolvan
