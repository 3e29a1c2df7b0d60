#include "runtime/graphics/displaylist/DisplayList.h"

#include <type_traits>
#include <utility>

#include "base/RuntimeLog.h"
#include "runtime/graphics/displaylist/BitmapDataRecord.h"
#include "runtime/graphics/displaylist/BitmapNode.h"
#include "runtime/graphics/displaylist/BitmapQuadsNode.h"
#include "runtime/graphics/displaylist/ContainerNode.h"
#include "runtime/graphics/displaylist/DisplayObjectOwner.h"
#include "runtime/graphics/displaylist/FilterRecord.h"
#include "runtime/graphics/displaylist/GraphicsNode.h"
#include "runtime/graphics/displaylist/MeshNode.h"
#include "runtime/graphics/displaylist/ParticleNode.h"
#include "runtime/graphics/displaylist/RenderBufferRecord.h"
#include "runtime/graphics/displaylist/SpriteNode.h"
#include "runtime/graphics/displaylist/TextFieldNode.h"

namespace tolvan {

DisplayList::DisplayList() = default;

DisplayList::~DisplayList()
{
    performDeferredReleases();
    root_ = nullptr;
    // The tree's own links go first, so no node searches its parent's children as it goes:
    // a container of many thousand children would make the teardown quadratic.
    for (auto& entry : nodes_.owned) {
        DisplayNode& node = *entry.second;
        node.parent = nullptr;
        if (node.isContainer())
            static_cast<ContainerNode&>(node).children.clear();
    }
    // Nodes first: they unlink themselves from the bitmap data, filters and callbacks.
    while (!nodes_.owned.empty())
        nodes_.owned.erase(nodes_.owned.begin());
    bitmapData_.owned.clear();
    filters_.owned.clear();
    renderBuffers_.owned.clear();
}

template <typename T>
T* DisplayList::adopt(Table<T>& table, std::shared_ptr<T> object, DisplayObjectOwner* owner)
{
    uint32_t id;
    if constexpr (std::is_base_of_v<DisplayNode, T>)
        id = object->registerIn(table.ids);
    else
        id = object->id = handleTableAdd(table.ids, object.get());
    if (!id)
        return nullptr;
    object->owner = owner;
    T* raw = object.get();
    table.owned.emplace(id, std::move(object));
    return raw;
}

template <typename T>
void DisplayList::release(Table<T>& table, int32_t id)
{
    auto it = id > 0 ? table.owned.find(uint32_t(id)) : table.owned.end();
    if (it == table.owned.end())
        return;
    std::shared_ptr<T> object = std::move(it->second);
    table.owned.erase(it);
    // The script object is told now, while it surely lives: a filter record can outlive its
    // table entry in a node's filter list, and would otherwise call an owner that a reload
    // has freed meanwhile. Its id is then gone on the script side too, so the object's
    // finalizer never names an id that a later object may hold.
    if (DisplayObjectOwner* owner = std::exchange(object->owner, nullptr))
        owner->displayObjectReleased();
    // A node leaves the id table in its destructor, so that a sprite's own graphics node
    // leaves with it.
    if constexpr (!std::is_base_of_v<DisplayNode, T>)
        handleTableRemove(table.ids, uint32_t(id));
}

DisplayNode* DisplayList::createNode(int32_t scriptType, DisplayObjectOwner* owner)
{
    std::shared_ptr<DisplayNode> node;
    switch (scriptType) {
    case 0:
    case 13: node = std::make_shared<ContainerNode>(); break;
    case 1: node = std::make_shared<BitmapNode>(); break;
    case 7: node = std::make_shared<TextFieldNode>(textMeasure, customFonts_); break;
    case 8: node = std::make_shared<GraphicsNode>(); break;
    case 9: node = std::make_shared<SpriteNode>(); break;
    case 10: node = std::make_shared<ParticleNode>(frameCallbacks_); break;
    case 11: node = std::make_shared<BitmapQuadsNode>(); break;
    case 12: node = std::make_shared<MeshNode>(); break;
    default: runtimeLog(LogLevel::Error, "create unknown type(%d) node", scriptType); return nullptr;
    }
    DisplayNode* raw = adopt(nodes_, std::move(node), owner);
    if (!raw)
        return nullptr;
    switch (raw->kind) {
    case NodeKind::Text: static_cast<TextFieldNode*>(raw)->ownerNodeId = raw->id; break;
    case NodeKind::Graphics: static_cast<GraphicsNode*>(raw)->ownerNodeId = raw->id; break;
    case NodeKind::Sprite: {
        GraphicsNode& graphics = *static_cast<SpriteNode*>(raw)->graphics;
        graphics.registerIn(nodes_.ids);
        graphics.ownerNodeId = raw->id;
        break;
    }
    default: break;
    }
    if (scriptType == 13)
        root_ = raw;
    return raw;
}

BitmapDataRecord* DisplayList::createBitmapData(DisplayObjectOwner* owner) { return adopt(bitmapData_, std::make_shared<BitmapDataRecord>(), owner); }
FilterRecord* DisplayList::createFilter(DisplayObjectOwner* owner) { return adopt(filters_, std::make_shared<FilterRecord>(), owner); }
RenderBufferRecord* DisplayList::createRenderBuffer(DisplayObjectOwner* owner) { return adopt(renderBuffers_, std::make_shared<RenderBufferRecord>(), owner); }

DisplayNode* DisplayList::node(int32_t id) const { return nodes_.lookup(id); }
BitmapDataRecord* DisplayList::bitmapData(int32_t id) const { return bitmapData_.lookup(id); }
RenderBufferRecord* DisplayList::renderBuffer(int32_t id) const { return renderBuffers_.lookup(id); }

std::shared_ptr<FilterRecord> DisplayList::filter(int32_t id) const
{
    auto it = id > 0 ? filters_.owned.find(uint32_t(id)) : filters_.owned.end();
    return it == filters_.owned.end() ? nullptr : it->second;
}

void DisplayList::releaseNode(int32_t id)
{
    if (root_ && int32_t(root_->id) == id && nodes_.owned.count(uint32_t(id)))
        root_ = nullptr;
    release(nodes_, id);
}

void DisplayList::releaseBitmapData(int32_t id) { release(bitmapData_, id); }
void DisplayList::releaseFilter(int32_t id) { release(filters_, id); }
void DisplayList::releaseRenderBuffer(int32_t id) { release(renderBuffers_, id); }

void DisplayList::scriptObjectFinalized(ObjectKind kind, int32_t id)
{
    switch (kind) {
    case ObjectKind::BitmapData:
        if (auto* data = bitmapData(id))
            data->owner = nullptr;
        break;
    case ObjectKind::Node:
        if (auto* found = node(id))
            found->owner = nullptr;
        break;
    case ObjectKind::Filter:
        if (auto* found = filters_.lookup(id))
            found->owner = nullptr;
        break;
    case ObjectKind::RenderBuffer:
        if (auto* found = renderBuffer(id))
            found->owner = nullptr;
        break;
    }
    deferRelease(kind, id);
}

void DisplayList::deferRelease(ObjectKind kind, int32_t id)
{
    if (deferring_) {
        pending_[static_cast<int>(kind)].push_back(id);
        return;
    }
    switch (kind) {
    case ObjectKind::BitmapData: releaseBitmapData(id); break;
    case ObjectKind::Node: releaseNode(id); break;
    case ObjectKind::Filter: releaseFilter(id); break;
    case ObjectKind::RenderBuffer: releaseRenderBuffer(id); break;
    }
}

void DisplayList::performDeferredReleases()
{
    // Taken out first: a release may queue more (a node's cache queues its render buffer).
    for (int32_t id : std::exchange(pending_[int(ObjectKind::BitmapData)], {}))
        releaseBitmapData(id);
    for (int32_t id : std::exchange(pending_[int(ObjectKind::Node)], {}))
        releaseNode(id);
    for (int32_t id : std::exchange(pending_[int(ObjectKind::Filter)], {}))
        releaseFilter(id);
    for (int32_t id : std::exchange(pending_[int(ObjectKind::RenderBuffer)], {}))
        releaseRenderBuffer(id);
}

size_t DisplayList::pendingReleases() const
{
    size_t total = 0;
    for (const auto& list : pending_)
        total += list.size();
    return total;
}

} // namespace tolvan
