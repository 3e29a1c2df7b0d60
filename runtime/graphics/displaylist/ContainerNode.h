#pragma once
// A node with ordered children, optionally kept sorted by y. The container does not own its
// children: each is released by its own script owner.

#include <vector>

#include "runtime/graphics/displaylist/DisplayNode.h"

namespace tolvan {

class ContainerNode : public DisplayNode {
public:
    enum SortMode { NoSort = 0, IncreaseY = 1, DecreaseY = 2 };
    // No node lies deeper than this below the top of its tree (the top has depth 0). Every
    // walk of a tree (drawing, bounds, matrices) then stays within a bounded stack, and an
    // insertion looks at no more than this many ancestors.
    static constexpr int kMaxDepth = 1000;
    enum class AddResult { Added, Cycle, TooDeep };

    explicit ContainerNode(NodeKind kind = NodeKind::Container);
    // Children lose their parent link; their subtrees' depths start again from 0.
    ~ContainerNode() override;

    void measureChildBounds(DisplayRect& out) override;

    // Detaches the child from its old parent first. Refuses the container itself or one of
    // its ancestors, which would make a cycle, and a child whose subtree would then reach past
    // kMaxDepth; a refused child stays where it was.
    AddResult addChildAt(DisplayNode& child, int index);
    void removeChild(DisplayNode& child);
    void swapChild(int index1, int index2);
    void setChildrenSortMode(int mode);
    // Moves one child to its place by y after its y changed.
    void replaceByY(DisplayNode& child);

    int sortMode = NoSort;
    std::vector<DisplayNode*> children;
};

// Sets the depth of `node` and of every node below it.
void setSubtreeDepth(DisplayNode& node, int depth);
// How many levels lie below `node` (0 for a leaf).
int subtreeHeight(DisplayNode& node);

} // namespace tolvan
