#pragma once
// The base of every display-list node: the transform model (setters, matrix decomposition,
// local, concatenated and inverted matrices), dirty marking, bounds, masks and filters.
// Fields are plain data: the renderer's traversal reads them directly.

#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/graphics/displaylist/DisplayMatrix.h"
#include "runtime/graphics/displaylist/DisplayRect.h"
#include "runtime/graphics/displaylist/NodeKind.h"

namespace tolvan {

struct HandleTable;
class ContainerNode;
class DisplayObjectOwner;
class FilterRecord;
class RenderCache;

class DisplayNode {
public:
    explicit DisplayNode(NodeKind kind);
    DisplayNode(const DisplayNode&) = delete;
    DisplayNode& operator=(const DisplayNode&) = delete;
    // Leaves the node table and unlinks the node from its parent, children, mask and masked
    // node, so nothing left in the tree points at it.
    virtual ~DisplayNode();

    // Joins the node table; the id stays valid until the node is destroyed. 0 when full.
    uint32_t registerIn(HandleTable& table);

    virtual void setWidth(float value);
    virtual void setHeight(float value);
    virtual float getWidth();
    virtual float getHeight();
    virtual void measureContentBounds(DisplayRect& out);
    virtual void measureChildBounds(DisplayRect& out);

    bool isContainer() const { return kind == NodeKind::Container || kind == NodeKind::Sprite; }

    void setX(float value);
    void setY(float value);
    void setRotation(float degrees);
    void setScaleX(float value);
    void setScaleY(float value);
    void setSkewX(float degrees);
    void setSkewY(float degrees);
    void setMatrix(float a, float b, float c, float d, float tx, float ty);
    // Stores a value that needs no further work and marks the ancestors dirty.
    template <typename T>
    void setPlain(T& field, T value)
    {
        field = value;
        markDirty(false);
    }
    void setCacheAsBitmap(bool on);
    // `mask` none clears it. A node cannot mask itself or its own mask's owner twice: every
    // earlier pairing of either node is undone first. A mask that is the node's ancestor is
    // refused (false), as drawing it would draw the node inside its own mask.
    bool setMask(DisplayNode* mask);

    // Sets the node's own cache-dirty flag (with self) and that of each ancestor up to the
    // first one already dirty; then the same from the node this one masks.
    void markDirty(bool withSelf);

    const DisplayMatrix& getLocalMatrix();
    const DisplayMatrix& getConcatenatedMatrix();
    const DisplayMatrix& getInvertedConcatenatedMatrix();
    void getRelativeMatrix(DisplayNode& ancestor, DisplayMatrix& inOut);
    void globalToLocal(float x, float y, float& outX, float& outY);
    // Content, children and filter padding in the node's own space.
    DisplayRect getBounds(bool subtractAnchor);

    bool hasScrollRect() const { return scrollRect.width > 0 || scrollRect.height > 0; }

    const NodeKind kind;
    uint32_t id = 0;
    DisplayObjectOwner* owner = nullptr;
    bool visible = true;
    float explicitWidth = 0;
    float explicitHeight = 0;
    float x = 0;
    float y = 0;
    float rotation = 0;
    float scaleX = 1;
    float scaleY = 1;
    float skewXRadians = 0;
    float skewYRadians = 0;
    float skewXDegrees = 0;
    float skewYDegrees = 0;
    float anchorOffsetX = 0;
    float anchorOffsetY = 0;
    float alpha = 1;
    int32_t blendMode = 0;
    DisplayRect maskRect;
    DisplayRect scrollRect;
    DisplayNode* mask = nullptr;
    DisplayNode* maskedNode = nullptr;
    std::vector<std::shared_ptr<FilterRecord>> filters;
    int32_t depth = 0;
    ContainerNode* parent = nullptr;
    bool cacheAsBitmap = false;
    bool cacheDirty = false;
    std::unique_ptr<RenderCache> cache;
    bool matrixDirty = false;
    DisplayMatrix localMatrix;
    bool hasTransform = false;
    DisplayMatrix concatenatedMatrix;
    DisplayMatrix invertedConcatenatedMatrix;
    DisplayRect boundsScratch;

protected:
    // Walks up from `from` setting cache-dirty until an ancestor is already dirty.
    static void markUpFrom(DisplayNode* from);
    void markMaskedNodeDirty();

private:
    void updateHasTransform();

    HandleTable* table_ = nullptr;
};

} // namespace tolvan
