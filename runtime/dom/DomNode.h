#pragma once
// One node of the entry page's document. The tree is our own: the HTML parser only says
// what the page holds, and the loader merges each parse into these nodes, so that the nodes
// (and the wrappers scripts hold) stay the same while the page is parsed again and again.
// Nodes live as long as their document, whether they are in the tree or not.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvan {

class HTMLNode;

struct DomNode {
    enum class Type : uint8_t { Document, Element, Text, Whitespace, Comment, CData, Template };

    Type type = Type::Element;
    // Index in the parser's list of HTML tag names; one shared code for all other names.
    int32_t tag = 0;
    // 0 HTML, 1 SVG, 2 MathML.
    int32_t nameSpace = 0;
    std::vector<DomNode*> children;
    DomNode* parent = nullptr;
    // The parent the parser gave the node at its last merge: a node whose parser parent
    // changes was moved by the parser, one moved by a script keeps its parser parent.
    DomNode* parserParent = nullptr;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string text;
    // Byte offset of the node's first token in the loader's source, for nodes the parser made.
    uint32_t sourceOffset = 0;
    HTMLNode* wrapper = nullptr;
    bool fromParser = false;
    // Script elements: the loader has run (or started downloading) this script.
    bool scriptStarted = false;

    bool isElement() const { return type == Type::Element; }
    bool isText() const { return type == Type::Text; }
    // The first attribute whose name equals `name` without regard to case, or null.
    const std::string* attributeIgnoringCase(std::string_view name) const;
    // Whether the "class" attribute, a list split at white space, holds every one of `names`.
    bool hasClasses(const std::vector<std::string>& names) const;
    // Replaces the value of the first attribute named exactly `name`, or adds one.
    void setAttribute(const std::string& name, const std::string& value);
    bool isAncestorOf(const DomNode* other) const;
    void detach();
};

} // namespace tolvan
