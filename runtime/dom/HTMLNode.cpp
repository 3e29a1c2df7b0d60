/*
 * Carries out the script-side node operations on the DomNode behind each wrapper. Apart from
 * getBoundingClientRect, the operations first flush the document, which can run scripts, so node
 * pointers are trusted only after they are tested again. Tree changes detach the node, put it in
 * the new parent's list, set its parent link and then announce it. A wrapper without a node
 * changes nothing and answers empty results.
 */
#include "runtime/dom/HTMLNode.h"

#include "runtime/core/ScreenMetrics.h"
#include "runtime/dom/DocumentState.h"
#include "runtime/dom/DomNode.h"
#include "runtime/dom/DomParser.h"
#include "runtime/dom/DomScriptClasses.h"

#include <algorithm>

namespace tolvan {

HTMLNode::HTMLNode(DomParser* owner, DomNode* node, Kind kind) : owner_(owner), node_(node), kind_(kind) {}

HTMLNode::~HTMLNode()
{
    // The node points back at its wrapper without owning it; clearing that link keeps it from
    // pointing at a destroyed object. After clearNode there is nothing left to clear.
    if (node_)
        node_->wrapper = nullptr;
}

void HTMLNode::ensureJsObject(JSContextRef context) { createJsObject(context, domScriptClassFor(kind_), this); }

// True promises only that this wrapper still has its node. Callers that take a second wrapper must
// test that one's node again themselves, and anything read from the tree before the call may be
// out of date.
bool HTMLNode::flushDocument()
{
    if (!node_ || !owner_)
        return false;
    owner_->document().flush();
    // A script that the flush ran may have closed the document.
    return node_ != nullptr;
}

void HTMLNode::announceAdded(HTMLNode* child)
{
    // A script the loader ran (or is about to run) runs once, wherever it is moved.
    if (child->kind_ == Kind::Script && child->node_ && child->node_->scriptStarted)
        return;
    owner_->announceAdded(child);
}

void HTMLNode::appendChild(HTMLNode* child)
{
    // The child's node is tested on both sides of the flush: before it to skip needless work,
    // after it because a script may have closed the document meanwhile.
    if (!node_ || !child || !child->node_ || !flushDocument() || !child->node_)
        return;
    DomNode* node = child->node_;
    // Text nodes hold no children, and a node never goes below itself.
    if (!node_->isElement() || node->isAncestorOf(node_))
        return;
    // Detaching first keeps a node in one children list at a time; a child that is already here
    // simply moves to the end.
    node->detach();
    node_->children.push_back(node);
    node->parent = node_;
    announceAdded(child);
}

void HTMLNode::insertBefore(HTMLNode* newChild, HTMLNode* refChild)
{
    if (!node_ || !newChild || !newChild->node_)
        return;
    // Without a usable reference node the new child goes last, and appendChild does its own flush
    // and checks.
    if (!refChild || !refChild->node_) {
        appendChild(newChild);
        return;
    }
    if (!flushDocument() || !newChild->node_ || !refChild->node_)
        return;
    DomNode* node = newChild->node_;
    if (!node_->isElement() || node->isAncestorOf(node_))
        return;
    // The detach must come before the search, since taking the node out of this same list would
    // shift the position found. With children a, b, c, inserting c before a leaves a, b, finds
    // position 0 and gives c, a, b. When refChild is not a child of this node, the search ends at
    // the end of the list and the node goes last.
    node->detach();
    auto& children = node_->children;
    auto position = std::find(children.begin(), children.end(), refChild->node_);
    children.insert(position, node);
    node->parent = node_;
    announceAdded(newChild);
}

void HTMLNode::removeChild(HTMLNode* child)
{
    if (!node_ || !child || !child->node_ || !flushDocument() || !child->node_)
        return;
    // The child leaves whatever parent it has; it stays with the document until it closes.
    child->node_->detach();
}

bool HTMLNode::contains(HTMLNode* other)
{
    if (!node_ || !other || !other->node_ || !flushDocument() || !other->node_)
        return false;
    // The node itself and every descendant, as in browsers.
    return node_->isAncestorOf(other->node_);
}

std::vector<HTMLNode*> HTMLNode::childNodes()
{
    std::vector<HTMLNode*> result;
    if (!flushDocument() || !node_->isElement())
        return result;
    // Copied first: making wrappers does not change the tree, but keep the walk simple.
    const std::vector<DomNode*> children = node_->children;
    result.reserve(children.size());
    for (DomNode* child : children)
        result.push_back(owner_->document().wrap(child));
    return result;
}

// Gives the first text child alone and does not look into child elements. With the children "ab",
// an element and "ef", this returns "ab", while text() returns "abef". Without a text child there
// is no value here, but an empty string from text().
std::optional<std::string> HTMLNode::innerText()
{
    if (!flushDocument() || !node_->isElement())
        return std::nullopt;
    for (const DomNode* child : node_->children) {
        if (child->isText())
            return child->text;
    }
    return std::nullopt;
}

std::optional<std::string> HTMLNode::text()
{
    if (!flushDocument() || !node_->isElement())
        return std::nullopt;
    std::string joined;
    for (const DomNode* child : node_->children) {
        if (child->isText() || child->type == DomNode::Type::Whitespace)
            joined += child->text;
    }
    return joined;
}

// Swaps all children for one text node. The loop walks a copy because each detach changes the list
// itself. An empty value leaves the element with no children rather than an empty text node, and
// the new text is not announced.
void HTMLNode::setText(const std::string& value)
{
    if (!flushDocument() || !node_->isElement())
        return;
    // The old children stay with the document until it closes, as removed nodes do.
    for (DomNode* child : std::vector<DomNode*>(node_->children))
        child->detach();
    if (value.empty())
        return;
    DomNode* text = owner_->document().createText(value);
    if (!text)
        return;
    node_->children.push_back(text);
    text->parent = node_;
}

std::optional<std::string> HTMLNode::content()
{
    if (!flushDocument() || !node_->isElement())
        return std::nullopt;
    // The attribute's name is found in any letter case here, whereas getAttribute compares names
    // exactly.
    if (const std::string* value = node_->attributeIgnoringCase("content"))
        return *value;
    return std::nullopt;
}

std::optional<std::string> HTMLNode::nodeValue()
{
    if (!flushDocument() || !node_->isText())
        return std::nullopt;
    return node_->text;
}

// A node without a parent, whether detached or topmost, answers null.
HTMLNode* HTMLNode::parentNode()
{
    if (!flushDocument() || !node_->parent)
        return nullptr;
    return owner_->document().wrap(node_->parent);
}

std::optional<std::string> HTMLNode::getAttribute(const std::string& name)
{
    if (!flushDocument() || !node_->isElement())
        return std::nullopt;
    for (const auto& [key, value] : node_->attributes) {
        if (key == name)
            return value;
    }
    return std::nullopt;
}

void HTMLNode::setAttribute(const std::string& name, const std::string& value)
{
    if (!flushDocument() || !node_->isElement())
        return;
    node_->setAttribute(name, value);
}

std::optional<std::vector<std::pair<std::string, std::string>>> HTMLNode::attributes()
{
    if (!flushDocument() || !node_->isElement())
        return std::nullopt;
    return node_->attributes;
}

// No layout is consulted: whatever the node, the answer is the whole window, so 1280 by 720 gives
// {0, 0, 1280, 720}.
ClientRect HTMLNode::getBoundingClientRect()
{
    if (!node_)
        return {};
    return {0, 0, screenMetrics().windowWidth(), screenMetrics().windowHeight()};
}

} // namespace tolvan
