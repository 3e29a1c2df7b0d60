#pragma once
// The text helpers of the SDK's screens: digests, URL escaping and the checks forms run on
// telephone numbers, e-mail addresses, passwords and addresses. Pure functions; any thread.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tolvan {

class NBText {
public:
    // 32 lower-case hexadecimal digits of the MD5 digest of the bytes.
    static std::string md5String(std::string_view text);
    // Every byte but ASCII letters, digits and "-._" as "%XX", after converting the text to
    // GB 18030; empty when the text is not valid UTF-8.
    static std::optional<std::string> URLEncodedString(std::string_view text);

    static bool isEmptyOrWhitespace(std::string_view text);
    // Without leading and trailing spaces and tabs.
    static std::string trimmedWhitespaceString(std::string_view text);
    // Without leading and trailing spaces, tabs and line breaks.
    static std::string trimmedWhitespaceAndNewlineString(std::string_view text);

    // Mainland mobile numbers of 11 digits or fixed-line numbers with their area code.
    static bool isTelephone(std::string_view text);
    static bool isEmail(std::string_view text);
    // 6 to 20 characters on one line with at least one ASCII digit and one ASCII letter.
    static bool isWeakPswd(std::string_view text);
    static bool isURL(std::string_view text);
    // Non-empty and only digits and ".": the character set alone is checked.
    static bool isNumber(std::string_view text);
    static bool isSignWithUserName(std::string_view sign, std::string_view userName, std::string_view appKey,
                                   std::string_view loginTime);

    // Each byte as two lower-case hexadecimal digits.
    static std::string stringFromBytes(std::string_view bytes);
    // The current time in whole seconds since 1970, as decimal text.
    static std::string getNowTimeTimestamp();

    // Length in UTF-16 units, the unit every form limit is counted in.
    static size_t utf16Length(std::string_view text);
};

} // namespace tolvan
