#pragma once
// The selectors that querySelector and querySelectorAll understand: compound selectors made
// of a tag name (or "*") and "#id" and ".class" parts, joined by white space (the
// descendant combinator), as in "#main .box span". Tag names are the HTML ones the parser
// knows; anything else is not understood and is left to the caller's fallback.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvan {

struct DomNode;

class DomSelector {
public:
    // None when the text is not a selector of that form.
    static std::optional<DomSelector> parse(std::string_view text);
    // Splits a class list at ASCII white space.
    static std::vector<std::string> classNames(std::string_view text);

    bool matches(const DomNode* element) const;
    // A lone tag name: no id, class or combinator.
    bool isTagName() const;

private:
    struct Compound {
        std::optional<int32_t> tag;
        std::vector<std::string> ids;
        std::vector<std::string> classes;
    };
    static bool matchesCompound(const DomNode* element, const Compound& compound);

    std::vector<Compound> compounds_;
};

} // namespace tolvan
