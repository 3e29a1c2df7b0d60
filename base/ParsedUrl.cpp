/*
 * Splits URL text into parts that live NUL-separated in one owned buffer, and resolves references
 * against a base. setUrl stores the raw text and split replaces it with the laid-out parts,
 * recording an offset for each part it finds. A record counts as valid once its scheme offset is
 * set, so a split that gives up early leaves it invalid. resolveUrl joins the reference to pieces
 * of the base as plain text and parses the result again, so dot segments are folded in one place,
 * by normalisePath.
 */
#include "base/ParsedUrl.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <vector>

namespace tolvan {
namespace {

// The schemes whose URLs always name a host.
constexpr std::string_view kHostSchemes[] = {"http", "https", "ws", "wss"};

bool isSchemeTail(char c)
{
    // The accepted characters after the first: + , - . / 1 2 4 [ \ ] ^ and the letters e to z.
    switch (c) {
    case '+': case ',': case '-': case '.': case '/': case '1': case '2': case '4':
    case '[': case '\\': case ']': case '^':
        return true;
    default:
        return c >= 'e' && c <= 'z';
    }
}

// Expects lower-cased text: an upper-case letter fails here, which is why split lowers the scheme
// before asking.
bool isValidScheme(const std::string& scheme)
{
    if (scheme.empty() || scheme[0] < 'a' || scheme[0] > 'z')
        return false;
    for (size_t i = 1; i < scheme.size(); ++i)
        if (!isSchemeTail(scheme[i]))
            return false;
    return true;
}

std::string_view skipLeadingSpace(std::string_view text)
{
    size_t start = 0;
    while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start])))
        ++start;
    return text.substr(start);
}

// Folds "." and ".." segments: "." goes with the "/" after it, ".." takes the segment before
// it along (alone at the start), and a final "." or ".." leaves the path ending in "/".
std::string normalisePath(std::string_view path)
{
    // The views point into `path`. Empty segments are kept, so "a//b" and a final "/" survive. For
    // "a/b/../c/." the list grows to a, b, loses b, gains c, and the final "." asks for a slash:
    // "a/c/".
    std::vector<std::string_view> kept;
    bool trailingSlash = false;
    size_t start = 0;
    for (;;) {
        size_t end = path.find('/', start);
        bool last = end == std::string_view::npos;
        std::string_view segment = path.substr(start, last ? std::string_view::npos : end - start);
        if (segment == "." || segment == "..") {
            if (segment == ".." && !kept.empty())
                kept.pop_back();
            trailingSlash = last;
        } else {
            kept.push_back(segment);
            trailingSlash = false;
        }
        if (last)
            break;
        start = end + 1;
    }
    std::string out;
    for (size_t i = 0; i < kept.size(); ++i) {
        if (i)
            out += '/';
        out += kept[i];
    }
    // When nothing is left no slash is written, since the path carries no leading "/" and
    // urlToString adds that one itself: "a/.." becomes the empty path.
    if (trailingSlash && !kept.empty())
        out += '/';
    return out;
}

} // namespace

// Expects the raw text in text_. Each early return leaves that raw text in place with the offsets
// at -1, and setUrl then empties it.
void ParsedUrl::split()
{
    scheme_ = host_ = path_ = query_ = fragment_ = -1;
    // The parts end at NULs: one in the text would cut a part short (the host "a" of "a\0b")
    // and the record would name what the URL does not.
    if (text_.find('\0') != std::string::npos)
        return;
    // Leading space goes first, because backslashesAsSlashes compares everything before the colon
    // with the scheme names and " http" would not match. The slashes must be in place before the
    // searches below look for separators.
    std::string input = backslashesAsSlashes(skipLeadingSpace(text_));
    size_t colon = input.find(':');
    if (colon == std::string::npos)
        return;
    std::string scheme = input.substr(0, colon);
    for (char& c : scheme)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (!isValidScheme(scheme))
        return;

    size_t hostStart = colon + 1;
    if (input.compare(hostStart, 2, "//") == 0)
        hostStart += 2;
    std::string hostPart = input.substr(hostStart);

    std::string fragment, query, path;
    bool hasFragment = false, hasQuery = false, hasPath = false;
    // The cuts run from the back of the URL: fragment, query, then path. So "a/b?c/d#e?f" gives
    // the fragment "e?f", the query "c/d", the path "b" and the host "a"; in another order a "?"
    // in the fragment or a "/" in the query would split the wrong part.
    if (size_t hash = hostPart.find('#'); hash != std::string::npos) {
        fragment = hostPart.substr(hash + 1);
        hostPart.resize(hash);
        hasFragment = true;
    }
    if (size_t mark = hostPart.find('?'); mark != std::string::npos) {
        query = hostPart.substr(mark + 1);
        hostPart.resize(mark);
        hasQuery = true;
    }
    if (size_t slash = hostPart.find('/'); slash != std::string::npos) {
        path = normalisePath(std::string_view(hostPart).substr(slash + 1));
        hostPart.resize(slash);
        hasPath = true;
    }
    // What stands before the "@" keeps its case, and it stays in the host part along with a port:
    // "User@Host:80" becomes "User@host:80".
    size_t at = hostPart.find('@');
    for (size_t i = at == std::string::npos ? 0 : at + 1; i < hostPart.size(); ++i)
        hostPart[i] = char(std::tolower(static_cast<unsigned char>(hostPart[i])));

    // Lay the parts out NUL-separated in one owned buffer.
    std::string laid;
    // Answers where the part starts. Offsets stay right when the string reallocates or is moved,
    // which pointers would not: "http", "a" and "b" land at 0, 5 and 7.
    auto place = [&laid](const std::string& part) {
        int offset = int(laid.size());
        laid += part;
        laid += '\0';
        return offset;
    };
    scheme_ = place(scheme);
    host_ = place(hostPart);
    if (hasPath)
        path_ = place(path);
    if (hasQuery)
        query_ = place(query);
    if (hasFragment)
        fragment_ = place(fragment);
    text_ = std::move(laid);
}

ParsedUrl clearUrl() { return ParsedUrl(); }

void setUrl(ParsedUrl& record, std::string_view text)
{
    record.text_.assign(text);
    record.split();
    // Drops the raw text that split left behind, so an invalid record holds no text.
    if (!record.valid())
        record.text_.clear();
}

ParsedUrl parseUrl(std::string_view text)
{
    ParsedUrl record;
    setUrl(record, text);
    return record;
}

std::string urlToString(const ParsedUrl& record)
{
    std::string out;
    if (record.scheme()) {
        out += record.scheme();
        out += "://";
    }
    if (record.host())
        out += record.host();
    out += '/';
    if (record.path() && *record.path())
        out += record.path();
    if (record.query()) {
        out += '?';
        out += record.query();
    }
    return out;
}

ParsedUrl resolveUrl(std::string_view base, std::string_view reference)
{
    reference = skipLeadingSpace(reference);
    // A reference that parses by itself is absolute, and the base is not even looked at.
    ParsedUrl resolved = parseUrl(reference);
    if (resolved.valid())
        return resolved;
    ParsedUrl baseRecord = parseUrl(base);
    if (!baseRecord.valid())
        return baseRecord;

    std::string text;
    // Two slashes name a new host and take just the scheme from the base. This test must come
    // before the one for a single "/", which would match as well.
    if (reference.substr(0, 2) == "//") {
        text = std::string(baseRecord.scheme()) + ":" + std::string(reference);
    } else if (!reference.empty() && reference[0] == '/') {
        text = std::string(baseRecord.scheme()) + "://" + baseRecord.host() + "/" + std::string(reference.substr(1));
    } else {
        // Keeps the base path up to its last "/" and drops the base's query. With the base path
        // "a/b.html", "c.png" gives "a/c.png", and "../c.png" gives "a/../c.png", which the parse
        // below folds to "c.png".
        std::string path = baseRecord.path() ? baseRecord.path() : "";
        size_t slash = path.rfind('/');
        path = slash == std::string::npos ? "" : path.substr(0, slash + 1);
        text = std::string(baseRecord.scheme()) + "://" + baseRecord.host() + "/" + path + std::string(reference);
    }
    return parseUrl(text);
}

std::string urlForLog(std::string_view url) { return std::string(url.substr(0, url.find_first_of("?#"))); }

std::string backslashesAsSlashes(std::string_view url)
{
    std::string text(url);
    const size_t colon = text.find(':');
    if (colon == std::string::npos)
        return text;
    const std::string_view scheme = std::string_view(text).substr(0, colon);
    const bool special = std::any_of(std::begin(kHostSchemes), std::end(kHostSchemes), [&](std::string_view name) {
        return scheme.size() == name.size()
            && std::equal(scheme.begin(), scheme.end(), name.begin(), [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
    });
    if (!special)
        return text;
    // Without a query or fragment the search answers npos, and the minimum turns that into the end
    // of the text.
    const size_t end = std::min(text.find_first_of("?#", colon), text.size());
    std::replace(text.begin() + colon, text.begin() + end, '\\', '/');
    return text;
}

} // namespace tolvan
