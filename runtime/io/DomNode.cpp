/*
 * Looks up attributes and ancestry in a tree of nodes joined by raw pointers, and unlinks nodes
 * from it.
 */
#include "runtime/io/DomNode.h"

#include <algorithm>
#include <strings.h>

namespace tolvan {

const std::string* DomNode::attributeIgnoringCase(std::string_view name) const
{
    for (const auto& [key, value] : attributes) {
        if (key.size() == name.size() && strncasecmp(key.data(), name.data(), name.size()) == 0)
            return &value;
    }
    return nullptr;
}

// The walk starts at other itself, so a node counts as its own ancestor; a null other gives false.
bool DomNode::isAncestorOf(const DomNode* other) const
{
    for (const DomNode* node = other; node; node = node->parent) {
        if (node == this)
            return true;
    }
    return false;
}

// Only unlinks: the node is not freed and keeps its own children.
void DomNode::detach()
{
    if (!parent)
        return;
    auto& siblings = parent->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    parent = nullptr;
}

} // namespace tolvan
