#include "platformsdk/ui/NBText.h"

#include "base/PercentEncoding.h"
#include "base/Utf8.h"

#include <glib.h>
#include <openssl/evp.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <regex>

namespace tolvan {

namespace {

bool fullMatch(const std::regex& pattern, std::string_view text)
{
    return std::regex_match(text.begin(), text.end(), pattern);
}

std::string_view trimmed(std::string_view text, std::string_view blanks)
{
    size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

// std::regex recurses per character; longer texts than any real address are refused before
// matching so a pasted page of text cannot exhaust the stack.
constexpr size_t kMaxMatchedLength = 320;

} // namespace

std::string NBText::md5String(std::string_view text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(text.data(), text.size(), digest, &size, EVP_md5(), nullptr);
    return stringFromBytes(std::string_view(reinterpret_cast<const char*>(digest), size));
}

std::string NBText::stringFromBytes(std::string_view bytes)
{
    static const char hex[] = "0123456789abcdef";
    std::string result;
    result.reserve(bytes.size() * 2);
    for (unsigned char byte : bytes) {
        result += hex[byte >> 4];
        result += hex[byte & 15];
    }
    return result;
}

std::string NBText::getNowTimeTimestamp()
{
    return std::to_string(int64_t(std::time(nullptr)));
}

std::optional<std::string> NBText::URLEncodedString(std::string_view text)
{
    if (!g_utf8_validate(text.data(), gssize(text.size()), nullptr)) {
        return std::nullopt;
    }
    gsize written = 0;
    std::unique_ptr<gchar, decltype(&g_free)> bytes(
        g_convert(text.data(), gssize(text.size()), "GB18030", "UTF-8", nullptr, &written, nullptr), g_free);
    if (!bytes) {
        return std::nullopt;
    }
    // The unreserved set less "~", which these addresses escape too.
    std::string encoded = percentEncode(std::string_view(bytes.get(), written), PercentKeep::Unreserved);
    std::string result;
    for (char c : encoded) {
        result += c == '~' ? std::string("%7E") : std::string(1, c);
    }
    return result;
}

bool NBText::isEmptyOrWhitespace(std::string_view text)
{
    return trimmed(text, " \t").empty();
}

std::string NBText::trimmedWhitespaceString(std::string_view text)
{
    return std::string(trimmed(text, " \t"));
}

std::string NBText::trimmedWhitespaceAndNewlineString(std::string_view text)
{
    return std::string(trimmed(text, " \t\r\n\v\f"));
}

bool NBText::isTelephone(std::string_view text)
{
    static const std::regex patterns[] = {
        std::regex(R"(^1(3[0-9]|5[0-35-9]|8[025-9])\d{8}$)"),
        std::regex(R"(^1(34[0-8]|(3[5-9]|5[017-9]|8[278])\d)\d{7}$)"),
        std::regex(R"(^1(3[0-2]|5[256]|8[56])\d{8}$)"),
        std::regex(R"(^1((33|53|8[09])[0-9]|349)\d{7}$)"),
        std::regex(R"(^0(10|2[0-5789]|\d{3})\d{7,8}$)"),
    };
    if (text.size() > kMaxMatchedLength) {
        return false;
    }
    return std::any_of(std::begin(patterns), std::end(patterns),
                       [&](const std::regex& pattern) { return fullMatch(pattern, text); });
}

bool NBText::isEmail(std::string_view text)
{
    // The general address form of RFC 5322 (section 3.4.1), as most address checks use it.
    static const std::regex pattern(
        R"((?:[a-z0-9!#$%&'*+/=?^_`{|}~-]+(?:\.[a-z0-9!#$%&'*+/=?^_`{|}~-]+)*)"
        R"(|"(?:[\x01-\x08\x0b\x0c\x0e-\x1f\x21\x23-\x5b\x5d-\x7f]|\\[\x01-\x09\x0b\x0c\x0e-\x7f])*"))"
        R"(@(?:(?:[a-z0-9](?:[a-z0-9-]*[a-z0-9])?\.)+[a-z0-9](?:[a-z0-9-]*[a-z0-9])?)"
        R"(|\[(?:(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\.){3})"
        R"((?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?|[a-z0-9-]*[a-z0-9]:)"
        R"((?:[\x01-\x08\x0b\x0c\x0e-\x1f\x21-\x5a\x53-\x7f]|\\[\x01-\x09\x0b\x0c\x0e-\x7f])+)\]))");
    if (text.size() > kMaxMatchedLength) {
        return false;
    }
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return fullMatch(pattern, lower);
}

bool NBText::isWeakPswd(std::string_view text)
{
    size_t length = utf16Length(text);
    if (length < 6 || length > 20) {
        return false;
    }
    // "." of the password pattern stops at line breaks.
    if (text.find_first_of("\r\n") != std::string_view::npos || text.find("\u2028") != std::string_view::npos ||
        text.find("\u2029") != std::string_view::npos || text.find("\u0085") != std::string_view::npos) {
        return false;
    }
    bool digit = std::any_of(text.begin(), text.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
    bool letter = std::any_of(text.begin(), text.end(),
                              [](unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
    return digit && letter;
}

bool NBText::isURL(std::string_view text)
{
    // The scheme takes "A" to "z" on purpose: the six characters between "Z" and "a" pass too.
    size_t scheme = 0;
    while (scheme < text.size() && ((text[scheme] >= 'A' && text[scheme] <= 'z'))) {
        ++scheme;
    }
    if (scheme == 0 || text.substr(scheme, 3) != "://") {
        return false;
    }
    return text.find_first_of(" \t\n\r\v\f", scheme + 3) == std::string_view::npos;
}

bool NBText::isNumber(std::string_view text)
{
    return !text.empty() && text.find_first_not_of("0123456789.") == std::string_view::npos;
}

bool NBText::isSignWithUserName(std::string_view sign, std::string_view userName, std::string_view appKey,
                                std::string_view loginTime)
{
    std::string source = "username=" + std::string(userName) + "&appkey=" + std::string(appKey) +
                         "&logintime=" + std::string(loginTime);
    return sign == md5String(source);
}

size_t NBText::utf16Length(std::string_view text)
{
    return utf8ToUtf16(text.data(), ptrdiff_t(text.size())).size();
}

} // namespace tolvan
