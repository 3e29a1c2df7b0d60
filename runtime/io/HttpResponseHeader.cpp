/*
 * Parses, edits and writes out header fields kept as an ordered list of name and value pairs.
 * Lookups rest on find, a linear search that ignores case and stops at the first match; set, merge
 * and the typed readers build on it. Text from toText can be read back by parseText, which is how
 * a record survives on disk. Dates, numbers and cache directives are parsed from the stored
 * strings at each call, so a changed field shows in the next read.
 */
#include "runtime/io/HttpResponseHeader.h"

#include <prtime.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <strings.h>

namespace tolvan {
namespace {

std::string_view trim(std::string_view text)
{
    size_t start = 0, end = text.size();
    while (start < end && std::isspace(static_cast<unsigned char>(text[start])))
        ++start;
    while (end > start && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(start, end - start);
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    // Views need not end in a NUL, so the length bounds the comparison; comparing sizes first
    // keeps "max" from matching "max-age".
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace

// Flags are only added and maxAge is written only by a max-age directive, so the caller passes a
// fresh CacheControl. Unknown directives are skipped.
void parseCacheControl(std::string_view text, CacheControl& out)
{
    size_t start = 0;
    for (;;) {
        size_t comma = text.find(',', start);
        std::string_view directive = trim(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        size_t equals = directive.find('=');
        std::string_view name = directive.substr(0, equals);
        // Allows for blanks before the equals sign: "max-age =60" still yields the name "max-age".
        while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back())))
            name.remove_suffix(1);
        if (equalsIgnoringCase(name, "max-age")) {
            if (equals != std::string_view::npos) {
                out.flags |= CacheControl::MaxAge;
                std::string number(directive.substr(equals + 1));
                long long age = strtoll(number.c_str(), nullptr, 10);
                // Clamped before narrowing: "max-age=4294967296" becomes 2147483647 and
                // "max-age=-5" becomes 0. Text that does not start with a number also gives 0,
                // with the MaxAge flag set.
                out.maxAge = age < 0 ? 0 : age > INT32_MAX ? INT32_MAX : int32_t(age);
            }
        } else if (equalsIgnoringCase(name, "must-revalidate")) {
            out.flags |= CacheControl::MustRevalidate;
        } else if (equalsIgnoringCase(name, "no-cache")) {
            out.flags |= CacheControl::NoCache;
        } else if (equalsIgnoringCase(name, "no-store")) {
            out.flags |= CacheControl::NoStore;
        }
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
}

void HttpResponseHeader::parseLine(std::string_view line)
{
    size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return;
    const std::string_view name = trim(line.substr(0, colon));
    const std::string_view value = trim(line.substr(colon + 1));
    // RFC 9110 5.3: repeated fields are one list, in order. Set-Cookie is the exception:
    // its values may hold commas, so each stays a field of its own.
    auto found = find(name);
    if (found != pairs_.end() && !equalsIgnoringCase(name, "Set-Cookie")) {
        // find returns a const iterator; its distance from the start gives the mutable one.
        auto it = pairs_.begin() + (found - pairs_.cbegin());
        if (!value.empty())
            it->second += it->second.empty() ? std::string(value) : ", " + std::string(value);
        return;
    }
    pairs_.emplace_back(std::string(name), std::string(value));
}

void HttpResponseHeader::parseText(std::string_view text)
{
    // Repeated names are joined by parseLine, so leftover pairs would mix with the new text.
    pairs_.clear();
    size_t start = 0;
    for (;;) {
        size_t cr = text.find('\r', start);
        if (cr == std::string_view::npos)
            break;
        if (cr > start)
            parseLine(text.substr(start, cr - start));
        // Skips the CR and the LF after it. In "A: 1\r\nB: 2\r\n" the CRs are at 4 and 10, so
        // start moves to 6, then to 12, the size, and the loop ends. A last line without a CR is
        // not read.
        start = cr + 2;
        if (start >= text.size())
            break;
    }
}

// The iterator points into the vector, so a later set or parse may invalidate it.
HttpResponseHeader::List::const_iterator HttpResponseHeader::find(std::string_view name) const
{
    for (auto it = pairs_.begin(); it != pairs_.end(); ++it)
        if (equalsIgnoringCase(it->first, name))
            return it;
    return pairs_.end();
}

// An absent field and one with an empty value both give an empty string; has tells them apart.
std::string HttpResponseHeader::getValue(std::string_view name, bool lowerCase) const
{
    auto it = find(name);
    if (it == pairs_.end())
        return {};
    std::string value = it->second;
    if (lowerCase)
        for (char& c : value)
            c = char(std::tolower(static_cast<unsigned char>(c)));
    return value;
}

void HttpResponseHeader::set(std::string_view name, std::optional<std::string_view> value)
{
    auto found = find(name);
    auto it = pairs_.begin() + (found - pairs_.cbegin());
    if (!value) {
        if (it != pairs_.end())
            pairs_.erase(it);
        return;
    }
    if (it != pairs_.end())
        it->second.assign(*value);
    else
        pairs_.emplace_back(std::string(name), std::string(*value));
}

// Fields that `other` lacks keep their values, so a short answer updates a fuller list.
void HttpResponseHeader::merge(const HttpResponseHeader& other)
{
    for (const auto& [name, value] : other.pairs_)
        set(name, std::string_view(value));
}

std::string HttpResponseHeader::toText() const
{
    std::string text;
    for (const auto& [name, value] : pairs_) {
        text += name;
        text += ": ";
        text += value;
        text += "\r\n";
    }
    return text;
}

std::string HttpResponseHeader::toJson() const
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    for (const auto& [name, value] : pairs_) {
        writer.Key(name.c_str(), rapidjson::SizeType(name.size()));
        writer.String(value.c_str(), rapidjson::SizeType(value.size()));
    }
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

int HttpResponseHeader::responseCode() const
{
    std::string code = getValue("Tolvan-Response-Code");
    // Without the field the code counts as 200; HttpTask stores it for a 301.
    return code.empty() ? 200 : atoi(code.c_str());
}

bool HttpResponseHeader::getDate(std::string_view name, int64_t& seconds) const
{
    std::string value = getValue(name);
    if (value.empty())
        return false;
    PRTime time = 0;
    // PR_FALSE makes a date without a zone count as local time.
    if (PR_ParseTimeString(value.c_str(), PR_FALSE, &time) != PR_SUCCESS)
        return false;
    // PRTime counts microseconds, so 1500000 becomes 1 second. On failure `seconds` stays
    // untouched.
    seconds = int64_t(time / 1000000);
    return true;
}

bool HttpResponseHeader::getNumber(std::string_view name, int64_t& value) const
{
    std::string text = getValue(name);
    if (text.empty())
        return false;
    // Only a missing or empty field is reported as false; text without leading digits reads as 0.
    value = strtoll(text.c_str(), nullptr, 10);
    return true;
}

void HttpResponseHeader::cacheControl(CacheControl& out) const
{
    std::string control = getValue("cache-control", true);
    if (!control.empty()) {
        parseCacheControl(control, out);
        return;
    }
    if (equalsIgnoringCase(getValue("pragma"), "no-cache"))
        out.flags |= CacheControl::PragmaNoCache;
}

} // namespace tolvan
