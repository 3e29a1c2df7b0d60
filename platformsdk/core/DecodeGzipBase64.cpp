/*
 * Converts between JSON values and a gzipped text form in which each Base64 character is written
 * as a decimal number, shifted by a code from a 64-character table that repeats. codingJSON goes
 * from parameters through JSON, Base64, shifted numbers and gzip; decodingJSON undoes the steps in
 * reverse and parses the result. Both take the table from the build settings on every call and
 * give an empty result when it is unusable. Positions are counted from the start of the message,
 * so one lost or added number shifts every later one against the table.
 */
#include "platformsdk/core/DecodeGzipBase64.h"

#include "base/Base64.h"
#include "base/RuntimeLog.h"
#include "platform/BuildSettings.h"
#include "platformsdk/core/NBJson.h"
#include "platformsdk/core/NBValue.h"
#include "platformsdk/core/TZMGzipUtility.h"

#include <glib.h>

#include <cstdint>
#include <mutex>

namespace tolvan {
namespace {

// The table as 64 character codes; empty when the setting is unusable (logged once per value).
std::string shiftTable()
{
    std::string table = BuildSettings::get("PlatformWireTable");
    bool usable = table.size() == 64;
    for (unsigned char c : table)
        usable = usable && c >= 0x20 && c <= 0x7e;
    if (usable)
        return table;
    static std::mutex mutex;
    // Being optional, it differs from an empty string at first, so an empty setting is also
    // reported once. The mutex guards it against concurrent callers.
    static std::optional<std::string> reported;
    std::lock_guard lock(mutex);
    if (reported != table) {
        runtimeLog(LogLevel::Error, "platform wire table: the setting PlatformWireTable must be 64 printable ASCII characters");
        reported = table;
    }
    return {};
}

int base64Digit(char16_t c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// Strict Base64: whole groups of four, the alphabet only, "=" only as the final padding.
std::optional<std::string> strictBase64Decode(const std::u16string& text)
{
    // Empty text passes this check and decodes to an empty string, not to a failure.
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        int digits[4];
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            char16_t c = text[i + k];
            if (c == '=' && last && k >= 2) {
                digits[k] = 0;
                ++padding;
                continue;
            }
            // Once padding has begun, nothing but padding may follow: "QQ=Q" is refused here.
            if (padding > 0)
                return std::nullopt;
            digits[k] = base64Digit(c);
            if (digits[k] < 0)
                return std::nullopt;
        }
        // Four 6-bit digits make three bytes, less one for each padding character. "QQ==" gives
        // 16, 16, 0, 0, so the group is 0x410000 and only the byte 0x41, "A", is written.
        uint32_t group = uint32_t(digits[0]) << 18 | uint32_t(digits[1]) << 12 | uint32_t(digits[2]) << 6 | uint32_t(digits[3]);
        out += char(group >> 16);
        if (padding < 2)
            out += char(group >> 8 & 0xff);
        if (padding < 1)
            out += char(group & 0xff);
    }
    return out;
}

// Cuts the token at its first non-ASCII unit, so that narrowing to char cannot turn such a unit
// into a digit.
int64_t leadingInteger(const std::u16string& token)
{
    std::string ascii;
    for (char16_t c : token) {
        if (c > 0x7f)
            break;
        ascii += char(c);
    }
    return NBValue::leadingInteger(ascii);
}

} // namespace

std::vector<std::string> DecodeGzipBase64::getArray()
{
    std::vector<std::string> out;
    for (char c : shiftTable())
        out.emplace_back(1, c);
    return out;
}

// Text that is not valid UTF-8 gives an empty list. GLib allocates the units, so they are copied
// out and released with g_free.
std::vector<char16_t> DecodeGzipBase64::getArrayFromStr(std::string_view text)
{
    std::vector<char16_t> out;
    glong count = 0;
    gunichar2* units = g_utf8_to_utf16(text.data(), glong(text.size()), nullptr, &count, nullptr);
    if (!units)
        return out;
    out.assign(units, units + count);
    g_free(units);
    return out;
}

std::optional<std::string> DecodeGzipBase64::jsonText(const NBParameters& parameters, std::string* error)
{
    return NBJson::write(parameters, error);
}

std::optional<std::string> DecodeGzipBase64::codingJSON(const NBParameters& parameters)
{
    std::string error;
    std::optional<std::string> json = jsonText(parameters, &error);
    if (!json) {
        runtimeLog(LogLevel::Error, "JSON序列化失败----%s", error.c_str());
        return std::nullopt;
    }
    std::string table = shiftTable();
    if (table.empty())
        return std::nullopt;

    std::string base64 = base64EncodeString(json->data(), json->size());
    std::string lines;
    lines.reserve(base64.size() + base64.size() / 64 * 2);
    // Breaks the Base64 into lines of 64 with CRLF between them and none at the end. The breaks
    // are encoded like other characters and advance the table position, so the second line starts
    // at i = 66, table index 2.
    for (size_t i = 0; i < base64.size(); i += 64) {
        if (i > 0)
            lines += "\r\n";
        lines.append(base64, i, 64);
    }

    std::vector<char16_t> characters = getArrayFromStr(lines);
    std::string text = "x";
    // The largest sum is "z" plus the highest table code, 122 + 126 = 248, so three digits and a
    // separator are enough for each character.
    text.reserve(characters.size() * 4 + 2);
    for (size_t i = 0; i < characters.size(); ++i) {
        if (i > 0)
            text += '_';
        // With "A" (65) in the table, the character "e" (101) is written as 166.
        text += std::to_string(unsigned(characters[i]) + unsigned(static_cast<unsigned char>(table[i % 64])));
    }
    text += 'y';
    return TZMGzipUtility::gzipData(text);
}

PlistValue DecodeGzipBase64::decodingJSON(std::string_view bytes)
{
    std::optional<std::string> expanded = TZMGzipUtility::uncompressZippedData(bytes);
    if (!expanded || !g_utf8_validate(expanded->data(), gssize(expanded->size()), nullptr))
        return {};
    std::vector<char16_t> characters = getArrayFromStr(*expanded);
    // The first and last characters are dropped below without being compared with "x" and "y", so
    // at least two must be there.
    if (characters.size() < 2)
        return {};
    std::string table = shiftTable();
    if (table.empty())
        return {};

    std::u16string base64;
    std::u16string token;
    size_t position = 0;
    // Turns the collected token back into one character: 166 less a table code of 65 is 101, "e".
    // A number below its table code wraps to a high value, which the Base64 step then refuses.
    auto flush = [&] {
        // Wraps modulo 2^16 like the service's own arithmetic; unsigned so that nothing overflows.
        uint64_t code = uint64_t(leadingInteger(token)) - static_cast<unsigned char>(table[position % 64]);
        base64 += char16_t(code & 0xffff);
        ++position;
        token.clear();
    };
    for (size_t i = 1; i + 1 < characters.size(); ++i) {
        if (characters[i] == u'_')
            flush();
        else
            token += characters[i];
    }
    // The last number has no separator after it, so it is flushed here.
    flush();

    // CR and LF are not Base64 digits, so a reply whose Base64 is broken into lines gives a null
    // value.
    std::optional<std::string> json = strictBase64Decode(base64);
    if (!json)
        return {};
    std::string error;
    PlistValue reply = NBJson::parse(*json, &error);
    if (reply.isNull())
        runtimeLog(LogLevel::Error, "JSON序列化失败----%s", error.c_str());
    return reply;
}


} // namespace tolvan
