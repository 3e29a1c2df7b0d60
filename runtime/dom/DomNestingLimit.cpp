#include "runtime/dom/DomNestingLimit.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <string_view>
#include <strings.h>
#include <vector>

namespace tolvan {
namespace {

// An end tag looks this far down the open elements for its start tag, so that stray end
// tags cost a bounded time; the parser's answer for misnested pages may differ, which only
// moves the point where the limit bites.
constexpr size_t kEndTagSearch = 1024;

bool listed(std::string_view name, std::initializer_list<std::string_view> names)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool isVoid(std::string_view name)
{
    return listed(name, {"area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "image", "img",
                         "input", "keygen", "link", "menuitem", "meta", "param", "source", "track", "wbr"});
}

// Elements that the parser closes on its own (or that are the page's frame): not counted.
bool closesItself(std::string_view name)
{
    return listed(name, {"html", "head", "body", "p", "li", "dt", "dd", "option", "optgroup", "tr",
                         "td", "th", "tbody", "thead", "tfoot", "caption", "colgroup", "rb", "rt", "rtc", "rp"});
}

bool isRawText(std::string_view name)
{
    return listed(name, {"script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes", "plaintext"});
}

bool isNameChar(char c) { return c != '>' && c != '/' && !std::isspace(static_cast<unsigned char>(c)); }

void blank(std::string& text, size_t from, size_t to)
{
    for (size_t i = from; i < to; ++i) {
        if (text[i] != '\n')
            text[i] = ' ';
    }
}

// The end of a tag whose name ends at `at`: just past its '>', skipping quoted attribute
// values; text.size() when the tag never ends.
size_t tagEnd(const std::string& text, size_t at, bool& selfClosing)
{
    bool afterEquals = false;
    for (size_t i = at; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '>') {
            selfClosing = i > at && text[i - 1] == '/';
            return i + 1;
        }
        if (afterEquals && (c == '"' || c == '\'')) {
            const size_t close = text.find(c, i + 1);
            if (close == std::string::npos)
                return text.size();
            i = close;
            afterEquals = false;
        } else if (c == '=') {
            afterEquals = true;
        } else if (!std::isspace(static_cast<unsigned char>(c))) {
            afterEquals = false;
        }
    }
    return text.size();
}

// Where the raw text of element `name` ends: at its end tag, found without regard to case.
size_t rawTextEnd(const std::string& text, size_t from, std::string_view name)
{
    if (name == "plaintext")
        return text.size();
    for (size_t at = text.find("</", from); at != std::string::npos; at = text.find("</", at + 2)) {
        if (at + 2 + name.size() <= text.size() && strncasecmp(text.data() + at + 2, name.data(), name.size()) == 0)
            return at;
    }
    return text.size();
}

} // namespace

bool DomNestingLimit::apply(std::string& text)
{
    struct Open {
        std::string name;
        bool dropped;
    };
    std::vector<Open> open;
    // Dropped elements always sit above every kept one: none is kept once the limit is full.
    size_t kept = 0;
    bool blanked = false;
    std::string name;
    size_t i = 0;
    while ((i = text.find('<', i)) != std::string::npos) {
        if (text.compare(i, 4, "<!--") == 0) {
            const size_t close = text.find("-->", i + 2);
            i = close == std::string::npos ? text.size() : close + 3;
            continue;
        }
        if (i + 1 < text.size() && (text[i + 1] == '!' || text[i + 1] == '?')) {
            const size_t close = text.find('>', i + 1);
            i = close == std::string::npos ? text.size() : close + 1;
            continue;
        }
        const bool endTag = i + 1 < text.size() && text[i + 1] == '/';
        const size_t nameStart = i + (endTag ? 2 : 1);
        if (nameStart >= text.size() || !std::isalpha(static_cast<unsigned char>(text[nameStart]))) {
            ++i;
            continue;
        }
        size_t nameEnd = nameStart;
        while (nameEnd < text.size() && isNameChar(text[nameEnd]))
            ++nameEnd;
        name.assign(text, nameStart, nameEnd - nameStart);
        for (char& c : name)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        bool selfClosing = false;
        const size_t end = tagEnd(text, nameEnd, selfClosing);
        const size_t tagStart = i;
        i = end;
        if (endTag) {
            if (isVoid(name) || closesItself(name) || isRawText(name))
                continue;
            const size_t lowest = open.size() > kEndTagSearch ? open.size() - kEndTagSearch : 0;
            for (size_t k = open.size(); k-- > lowest;) {
                if (open[k].name != name)
                    continue;
                if (open[k].dropped) {
                    blank(text, tagStart, end);
                    blanked = true;
                }
                open.resize(k);
                kept = std::min(kept, k);
                break;
            }
            continue;
        }
        if (isRawText(name)) {
            i = rawTextEnd(text, end, name);
            continue;
        }
        if (isVoid(name) || closesItself(name) || selfClosing)
            continue;
        const bool drop = kept >= kMaxDepth;
        if (drop) {
            blank(text, tagStart, end);
            blanked = true;
        } else {
            ++kept;
        }
        open.push_back({name, drop});
    }
    return blanked;
}

} // namespace tolvan
