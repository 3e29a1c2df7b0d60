#pragma once
// Vector drawing made by the game's Graphics calls: an ordered list of fill, gradient and
// stroke paths, and the bounding box of everything drawn. The renderer replays the paths.

#include <memory>
#include <vector>

#include "runtime/graphics/displaylist/DisplayNode.h"
#include "runtime/graphics/displaylist/GraphicsPath.h"

namespace tolvan {

class GraphicsNode : public DisplayNode {
public:
    // `host` is the sprite or text node this drawing belongs to, or none for a plain
    // graphics node; a change marks the host's ancestors too.
    explicit GraphicsNode(DisplayNode* host = nullptr);

    void measureContentBounds(DisplayRect& out) override;

    // RGBA from a script colour and an alpha in 0-1.
    static uint32_t convertColour(int32_t colour, float alpha);

    void beginFill(int32_t colour, float alpha);
    // `words` holds the scaled matrix (6 floats) then n stops of {ratio, RGBA}.
    void beginGradientFill(int32_t type, const float matrix[6], const std::vector<PathGradientStop>& stops);
    void endFill();
    void lineStyle(int32_t thickness, int32_t colour, float alpha);
    void drawRect(float x, float y, float width, float height);
    void drawRoundRect(float x, float y, float width, float height, float ellipseWidth, float ellipseHeight);
    void drawCircle(float x, float y, float radius);
    void drawEllipse(float x, float y, float width, float height);
    void drawArc(float x, float y, float radius, float start, float end, bool anticlockwise);
    void moveTo(float x, float y);
    void lineTo(float x, float y);
    void curveTo(float cx, float cy, float ax, float ay);
    void cubicCurveTo(float c1x, float c1y, float c2x, float c2y, float ax, float ay);
    // Drops every path and starts the bounds afresh.
    void clearGraphics();
    void disposeGraphicData();

    DisplayNode* host;
    uint32_t ownerNodeId = 0;
    DisplayRect bounds;
    uint8_t renderStatus = 1;
    std::shared_ptr<RenderCache> cachedDrawing;
    int32_t redraw = 0;
    std::vector<std::unique_ptr<GraphicsPath>> paths;
    GraphicsPath* currentFill = nullptr;
    GraphicsPath* currentStroke = nullptr;

private:
    void extend(float x, float y);
    void updatePosition(float x, float y);
    void arcBounds(float x, float y, float r, float s, float e);
    void graphicsChanged();
    void startPath(std::unique_ptr<GraphicsPath> path, GraphicsPath* insertBefore);
    template <typename Op>
    void forEachCurrent(Op op)
    {
        if (currentFill)
            op(*currentFill);
        if (currentStroke)
            op(*currentStroke);
    }

    float lastX_ = 0;
    float lastY_ = 0;
    bool lastCounted_ = true;
    // Bounds start empty: the first point drawn sets them, wherever it lies.
    bool hasExtent_ = false;
    float minX_ = 0;
    float minY_ = 0;
    float maxX_ = 0;
    float maxY_ = 0;
    int32_t extentTopLeft_ = 0;
    int32_t extentBottomRight_ = 0;
};

} // namespace tolvan
