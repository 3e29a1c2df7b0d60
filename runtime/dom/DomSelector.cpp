/*
 * Turns a selector text into a chain of compounds, outermost ancestor first, and tests elements
 * against it. Parsing cuts the text at white space, then cuts each piece into an optional tag and
 * its "#" and "." parts; one piece that does not fit rejects the whole text. Matching starts from
 * the last compound, which the element itself must meet, and climbs the parent links for the
 * others.
 */
#include "runtime/dom/DomSelector.h"

#include "runtime/dom/DocumentState.h"
#include "runtime/dom/DomNode.h"

#include <algorithm>

namespace tolvan {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool isNameChar(char c)
{
    // Where char is signed, bytes from 0x80 up would be negative; the cast lets the bytes of a
    // UTF-8 name pass as name characters.
    const auto byte = static_cast<unsigned char>(c);
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') || c == '-'
        || c == '_' || byte >= 0x80;
}

// The name at the front of `text`, taken off it; empty when there is none.
std::string_view takeName(std::string_view& text)
{
    size_t length = 0;
    while (length < text.size() && isNameChar(text[length]))
        ++length;
    const std::string_view name = text.substr(0, length);
    text.remove_prefix(length);
    return name;
}

} // namespace

std::vector<std::string> DomSelector::classNames(std::string_view text)
{
    std::vector<std::string> names;
    size_t at = 0;
    while (at < text.size()) {
        // Runs of white space, also at either end, give no empty names: " a  b " yields "a" and
        // "b".
        while (at < text.size() && isSpace(text[at]))
            ++at;
        size_t end = at;
        while (end < text.size() && !isSpace(text[end]))
            ++end;
        if (end > at)
            names.emplace_back(text.substr(at, end - at));
        at = end;
    }
    return names;
}

std::optional<DomSelector> DomSelector::parse(std::string_view text)
{
    DomSelector selector;
    // A combinator such as ">" that stands alone becomes a piece of its own; takeName finds no
    // name in it, so the text is rejected.
    for (const std::string& part : classNames(text)) {
        std::string_view rest = part;
        Compound compound;
        if (!rest.empty() && rest.front() == '*') {
            rest.remove_prefix(1);
        } else if (!rest.empty() && rest.front() != '#' && rest.front() != '.') {
            const std::string_view name = takeName(rest);
            const int32_t tag = DocumentState::tagCode(name);
            // A name the parser does not know matches no tag code of its own.
            if (name.empty() || DocumentState::isUnknownTag(tag))
                return std::nullopt;
            compound.tag = tag;
        }
        // For "div#main.box" the tag is already taken, and the turns add the id "main" and the
        // class "box". "a:hover" fails here on the ":". A bare "*" skips the loop and leaves a
        // compound without conditions, which fits any element.
        while (!rest.empty()) {
            const char kind = rest.front();
            rest.remove_prefix(1);
            const std::string_view name = takeName(rest);
            if (name.empty() || (kind != '#' && kind != '.'))
                return std::nullopt;
            (kind == '#' ? compound.ids : compound.classes).emplace_back(name);
        }
        selector.compounds_.push_back(std::move(compound));
    }
    if (selector.compounds_.empty())
        return std::nullopt;
    return selector;
}

bool DomSelector::isTagName() const
{
    return compounds_.size() == 1 && compounds_[0].tag && compounds_[0].ids.empty() && compounds_[0].classes.empty();
}

bool DomSelector::matchesCompound(const DomNode* element, const Compound& compound)
{
    if (compound.tag && element->tag != *compound.tag)
        return false;
    for (const std::string& id : compound.ids) {
        const std::string* value = element->attributeIgnoringCase("id");
        if (!value || *value != id)
            return false;
    }
    return element->hasClasses(compound.classes);
}

bool DomSelector::matches(const DomNode* element) const
{
    if (compounds_.empty() || !matchesCompound(element, compounds_.back()))
        return false;
    // Descendant combinators only: the nearest ancestor that matches is always the best one.
    const DomNode* ancestor = element->parent;
    // With "#main .box span", k = 1 seeks ".box" above the span and k = 0 seeks "#main" above that
    // ".box". A single compound never enters the loop.
    for (size_t k = compounds_.size() - 1; k-- > 0;) {
        while (ancestor && ancestor->isElement() && !matchesCompound(ancestor, compounds_[k]))
            ancestor = ancestor->parent;
        if (!ancestor || !ancestor->isElement())
            return false;
        // The climb goes on above the ancestor just used, so one ancestor cannot satisfy two
        // compounds.
        ancestor = ancestor->parent;
    }
    return true;
}

} // namespace tolvan
