#include "runtime/graphics/displaylist/ContainerNode.h"

#include <algorithm>

namespace tolvan {

ContainerNode::ContainerNode(NodeKind nodeKind)
    : DisplayNode(nodeKind)
{
}

ContainerNode::~ContainerNode()
{
    // Leave the parent while the children are still here to walk.
    if (parent)
        parent->removeChild(*this);
    for (DisplayNode* child : children) {
        child->parent = nullptr;
        setSubtreeDepth(*child, 0);
    }
}

void setSubtreeDepth(DisplayNode& node, int depth)
{
    // Iterative: a deep chain built by a script must not exhaust the stack.
    std::vector<std::pair<DisplayNode*, int>> pending{{&node, depth}};
    while (!pending.empty()) {
        auto [current, level] = pending.back();
        pending.pop_back();
        current->depth = level;
        if (current->isContainer())
            for (DisplayNode* child : static_cast<ContainerNode*>(current)->children)
                pending.emplace_back(child, level + 1);
    }
}

int subtreeHeight(DisplayNode& node)
{
    int height = 0;
    std::vector<std::pair<DisplayNode*, int>> pending{{&node, 0}};
    while (!pending.empty()) {
        auto [current, level] = pending.back();
        pending.pop_back();
        height = std::max(height, level);
        if (current->isContainer())
            for (DisplayNode* child : static_cast<ContainerNode*>(current)->children)
                pending.emplace_back(child, level + 1);
    }
    return height;
}

void ContainerNode::measureChildBounds(DisplayRect& out)
{
    if (children.empty())
        return;
    bool any = false;
    float left = 0, top = 0, right = 0, bottom = 0;
    auto unite = [&](const DisplayRect& r) {
        if (!(r.width > 0) || !(r.height > 0))
            return;
        if (!any) {
            left = r.x;
            top = r.y;
            right = r.x + r.width;
            bottom = r.y + r.height;
            any = true;
            return;
        }
        left = std::min(left, r.x);
        top = std::min(top, r.y);
        right = std::max(right, r.x + r.width);
        bottom = std::max(bottom, r.y + r.height);
    };
    unite(out);
    for (DisplayNode* child : children)
        unite(child->getLocalMatrix().transformRect(child->getBounds(true)));
    out = any ? DisplayRect{left, top, right - left, bottom - top} : DisplayRect{};
}

ContainerNode::AddResult ContainerNode::addChildAt(DisplayNode& child, int index)
{
    for (DisplayNode* node = this; node; node = node->parent)
        if (node == &child)
            return AddResult::Cycle;
    if (depth + 1 + subtreeHeight(child) > kMaxDepth)
        return AddResult::TooDeep;
    if (child.parent)
        child.parent->removeChild(child);
    const int count = static_cast<int>(children.size());
    index = std::clamp(index, 0, count);
    children.insert(children.begin() + index, &child);
    child.parent = this;
    setSubtreeDepth(child, depth + 1);
    if (sortMode == IncreaseY || sortMode == DecreaseY)
        replaceByY(child);
    return AddResult::Added;
}

void ContainerNode::removeChild(DisplayNode& child)
{
    auto it = std::find(children.begin(), children.end(), &child);
    if (it == children.end())
        return;
    children.erase(it);
    child.parent = nullptr;
    setSubtreeDepth(child, 0);
}

void ContainerNode::swapChild(int i, int j)
{
    const int count = static_cast<int>(children.size());
    if (sortMode != NoSort || i < 0 || j < 0 || i >= count || j >= count)
        return;
    std::swap(children[i], children[j]);
}

void ContainerNode::setChildrenSortMode(int mode)
{
    sortMode = mode;
    if (children.empty())
        return;
    if (mode == IncreaseY)
        std::stable_sort(children.begin(), children.end(), [](auto* l, auto* r) { return l->y < r->y; });
    else if (mode == DecreaseY)
        std::stable_sort(children.begin(), children.end(), [](auto* l, auto* r) { return l->y > r->y; });
}

void ContainerNode::replaceByY(DisplayNode& child)
{
    if (sortMode != IncreaseY && sortMode != DecreaseY)
        return;
    auto it = std::find(children.begin(), children.end(), &child);
    if (it == children.end())
        return;
    int index = static_cast<int>(it - children.begin());
    const int count = static_cast<int>(children.size());
    // "before(a, b)": a belongs in front of b in this order.
    auto before = [&](float a, float b) { return sortMode == IncreaseY ? a < b : a > b; };
    const float y = child.y;
    int target = index;
    if (index > 0 && before(y, children[index - 1]->y)) {
        // Toward the front, to just after the last sibling that does not belong behind it.
        target = index - 1;
        while (target > 0 && before(y, children[target - 1]->y))
            --target;
    } else if (index + 1 < count && before(children[index + 1]->y, y)) {
        // Toward the back, to just before the first sibling that does not belong in front.
        target = index + 1;
        while (target + 1 < count && before(children[target + 1]->y, y))
            ++target;
    } else {
        return;
    }
    children.erase(children.begin() + index);
    children.insert(children.begin() + target, &child);
}

} // namespace tolvan
