#pragma once
// Keeps the HTML parser away from very deep trees. The parser looks through its whole stack
// of open elements for most start tags, so a page that opens elements without closing them
// costs the square of its depth (200,000 open <div>s never finish). Before the parser sees
// the text, the start tags of elements that would nest deeper than the limit, and their
// matching end tags, are blanked out with spaces: those elements are dropped and their
// content stays in the deepest element kept. The length of the text never changes, so every
// source offset stays valid.
//
// The depth is estimated by a light scan of the tags, not by the parser's own rules:
// elements whose end tag is optional (p, li, td, ...) and void elements are not counted,
// and script, style and the other raw-text elements are never dropped, so a page's scripts
// always reach the parser.

#include <cstddef>
#include <string>

namespace tolvan {

class DomNestingLimit {
public:
    static constexpr size_t kMaxDepth = 512;

    // Blanks the over-deep tags of `text` in place; answers whether it blanked any.
    static bool apply(std::string& text);
};

} // namespace tolvan
