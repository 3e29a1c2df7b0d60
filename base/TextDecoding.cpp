#include "base/TextDecoding.h"

#include "base/Utf8.h"

#include <algorithm>
#include <cctype>

namespace tolvan {
namespace {

enum class Encoding { Utf8, Windows1252, Utf16LE, Utf16BE };

constexpr uint32_t kReplacement = 0xFFFD;

// windows-1252 bytes 0x80-0x9F; the rest of the range maps to the same code point.
constexpr uint16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

struct Label {
    std::string_view name;
    Encoding encoding;
};

// The labels of the Encoding Standard that a game server plausibly sends; latin1 and ascii
// are windows-1252 there, as in every browser.
constexpr Label kLabels[] = {
    {"utf-8", Encoding::Utf8},
    {"utf8", Encoding::Utf8},
    {"unicode-1-1-utf-8", Encoding::Utf8},
    {"windows-1252", Encoding::Windows1252},
    {"cp1252", Encoding::Windows1252},
    {"x-cp1252", Encoding::Windows1252},
    {"iso-8859-1", Encoding::Windows1252},
    {"iso8859-1", Encoding::Windows1252},
    {"iso88591", Encoding::Windows1252},
    {"iso_8859-1", Encoding::Windows1252},
    {"iso-ir-100", Encoding::Windows1252},
    {"latin1", Encoding::Windows1252},
    {"l1", Encoding::Windows1252},
    {"ascii", Encoding::Windows1252},
    {"us-ascii", Encoding::Windows1252},
    {"utf-16", Encoding::Utf16LE},
    {"utf-16le", Encoding::Utf16LE},
    {"utf-16be", Encoding::Utf16BE},
};

const char* encodingName(Encoding encoding)
{
    switch (encoding) {
    case Encoding::Windows1252: return "windows-1252";
    case Encoding::Utf16LE: return "UTF-16LE";
    case Encoding::Utf16BE: return "UTF-16BE";
    default: return "UTF-8";
    }
}

std::string lowerTrimmed(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return lower;
}

const Label* findLabel(std::string_view label)
{
    const std::string key = lowerTrimmed(label);
    for (const Label& row : kLabels)
        if (row.name == key)
            return &row;
    return nullptr;
}

Encoding encodingOfLabel(std::string_view label)
{
    const Label* row = findLabel(label);
    return row ? row->encoding : Encoding::Utf8;
}

void append(std::string& out, uint32_t codePoint)
{
    char buffer[6];
    out.append(buffer, size_t(utf8EncodeCodePoint(codePoint, buffer)));
}

// The Encoding Standard's UTF-8 decoder: each maximal invalid subpart becomes one U+FFFD.
// Answers whether anything was replaced. `out` may be null to validate only.
bool decodeUtf8(const uint8_t* bytes, size_t length, std::string* out)
{
    bool replaced = false;
    size_t i = 0;
    while (i < length) {
        const uint8_t lead = bytes[i];
        if (lead < 0x80) {
            size_t run = i + 1;
            while (run < length && bytes[run] < 0x80)
                ++run;
            if (out)
                out->append(reinterpret_cast<const char*>(bytes + i), run - i);
            i = run;
            continue;
        }
        bool invalid = false;
        size_t next = i;
        utf8NextCodePoint(bytes, length, next, &invalid);
        if (!invalid) {
            if (out)
                out->append(reinterpret_cast<const char*>(bytes + i), next - i);
        } else {
            replaced = true;
            if (!out)
                return true;
            append(*out, kReplacement);
        }
        i = next;
    }
    return replaced;
}

bool decodeUtf16(const uint8_t* bytes, size_t length, bool bigEndian, std::string& out)
{
    bool replaced = false;
    uint32_t high = 0;
    for (size_t i = 0; i + 1 < length; i += 2) {
        const uint32_t unit = bigEndian ? (bytes[i] << 8 | bytes[i + 1]) : (bytes[i + 1] << 8 | bytes[i]);
        if (high) {
            if (unit >= 0xDC00 && unit <= 0xDFFF) {
                append(out, 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
                high = 0;
                continue;
            }
            append(out, kReplacement);
            replaced = true;
            high = 0;
        }
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            high = unit;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            append(out, kReplacement);
            replaced = true;
        } else {
            append(out, unit);
        }
    }
    if (high || length % 2) {
        append(out, kReplacement);
        replaced = true;
    }
    return replaced;
}

} // namespace

DecodedText decodeText(const uint8_t* bytes, size_t length, std::string_view charset)
{
    DecodedText result;
    if (!bytes)
        return result;
    Encoding encoding = encodingOfLabel(charset);
    // A byte-order mark decides over any label.
    if (length >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        encoding = Encoding::Utf8, bytes += 3, length -= 3;
    } else if (length >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        encoding = Encoding::Utf16LE, bytes += 2, length -= 2;
    } else if (length >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
        encoding = Encoding::Utf16BE, bytes += 2, length -= 2;
    }
    result.encoding = encodingName(encoding);
    result.utf8.reserve(length);
    switch (encoding) {
    case Encoding::Utf8:
        result.replaced = decodeUtf8(bytes, length, &result.utf8);
        break;
    case Encoding::Windows1252:
        for (size_t i = 0; i < length; ++i) {
            const uint8_t byte = bytes[i];
            append(result.utf8, byte >= 0x80 && byte <= 0x9F ? kWindows1252High[byte - 0x80] : byte);
        }
        break;
    case Encoding::Utf16LE:
    case Encoding::Utf16BE:
        result.replaced = decodeUtf16(bytes, length, encoding == Encoding::Utf16BE, result.utf8);
        break;
    }
    return result;
}

const char* charsetEncoding(std::string_view label)
{
    const Label* row = findLabel(label);
    return row ? encodingName(row->encoding) : nullptr;
}

bool isValidUtf8(std::string_view text)
{
    return !decodeUtf8(reinterpret_cast<const uint8_t*>(text.data()), text.size(), nullptr);
}

std::string charsetOfContentType(std::string_view contentType)
{
    // Parameters follow the media type after ";" (RFC 9110, 8.3.1).
    size_t semicolon = contentType.find(';');
    while (semicolon != std::string_view::npos) {
        std::string_view parameter = contentType.substr(semicolon + 1);
        const size_t next = parameter.find(';');
        parameter = parameter.substr(0, next);
        const size_t equals = parameter.find('=');
        if (equals != std::string_view::npos && lowerTrimmed(parameter.substr(0, equals)) == "charset") {
            std::string value = lowerTrimmed(parameter.substr(equals + 1));
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            return value;
        }
        semicolon = next == std::string_view::npos ? next : semicolon + 1 + next;
    }
    return {};
}

} // namespace tolvan
