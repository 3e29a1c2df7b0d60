/*
 * Searches and edits one node's attribute list from the front and cuts its raw parent and child
 * links, which must change together, as detach does.
 */
#include "runtime/dom/DomNode.h"

#include "runtime/dom/DomSelector.h"

#include <algorithm>
#include <strings.h>

namespace tolvan {

const std::string* DomNode::attributeIgnoringCase(std::string_view name) const
{
    for (const auto& [key, value] : attributes) {
        // The sizes must match first: strncasecmp compares a fixed count, so "id" would otherwise
        // match the start of "idref".
        if (key.size() == name.size() && strncasecmp(key.data(), name.data(), name.size()) == 0)
            return &value;
    }
    return nullptr;
}

bool DomNode::hasClasses(const std::vector<std::string>& names) const
{
    if (names.empty())
        return true;
    const std::string* value = attributeIgnoringCase("class");
    if (!value)
        return false;
    const std::vector<std::string> held = DomSelector::classNames(*value);
    return std::all_of(names.begin(), names.end(), [&held](const std::string& name) {
        return std::find(held.begin(), held.end(), name) != held.end();
    });
}

void DomNode::setAttribute(const std::string& name, const std::string& value)
{
    for (auto& [key, current] : attributes) {
        if (key == name) {
            current = value;
            return;
        }
    }
    attributes.emplace_back(name, value);
}

bool DomNode::isAncestorOf(const DomNode* other) const
{
    // The walk starts at `other` itself, so a node counts as its own ancestor; null gives false.
    for (const DomNode* node = other; node; node = node->parent) {
        if (node == this)
            return true;
    }
    return false;
}

void DomNode::detach()
{
    if (!parent)
        return;
    auto& siblings = parent->children;
    // Only the links go: the document still owns the node, so it can be placed again later.
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    parent = nullptr;
}

} // namespace tolvan
