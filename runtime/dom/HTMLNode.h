#pragma once
// The script-visible wrapper of one document node. Every kind of node answers the same
// operations; the kind only chooses the script class (HTMLText, HTMLCanvasElement, ...),
// whose prototype the browser bootstrap extends. A wrapper outlives its node when a script
// still holds it after the document closed: it then answers empty results.

#include "runtime/core/NativeObject.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tolvan {

class DomParser;
struct DomNode;

struct ClientRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

class HTMLNode : public NativeObject {
public:
    enum class Kind { Text, Element, Anchor, Canvas, Video, Input, Textarea, Script };

    HTMLNode(DomParser* owner, DomNode* node, Kind kind);
    ~HTMLNode() override;

    void ensureJsObject(JSContextRef context) override;

    void appendChild(HTMLNode* child);
    void insertBefore(HTMLNode* newChild, HTMLNode* refChild);
    void removeChild(HTMLNode* child);
    bool contains(HTMLNode* other);
    // One entry per child; null for children that get no wrapper.
    std::vector<HTMLNode*> childNodes();
    std::optional<std::string> innerText();
    // Script elements' `text`: every text child, joined; setting it makes one text child.
    std::optional<std::string> text();
    void setText(const std::string& value);
    std::optional<std::string> content();
    std::optional<std::string> nodeValue();
    HTMLNode* parentNode();
    std::optional<std::string> getAttribute(const std::string& name);
    void setAttribute(const std::string& name, const std::string& value);
    std::optional<std::vector<std::pair<std::string, std::string>>> attributes();
    ClientRect getBoundingClientRect();

    Kind kind() const { return kind_; }
    DomNode* node() const { return node_; }
    // The document closes: the wrapper lets go of its node.
    void clearNode() { node_ = nullptr; }

private:
    // Flushes written text; false when the wrapper (or the document) has lost its node.
    bool flushDocument();
    void announceAdded(HTMLNode* child);

    DomParser* owner_;
    DomNode* node_;
    Kind kind_;
};

} // namespace tolvan
