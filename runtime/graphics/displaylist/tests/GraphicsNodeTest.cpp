#include <cmath>

#include <gtest/gtest.h>

#include "runtime/graphics/displaylist/ContainerNode.h"
#include "runtime/graphics/displaylist/DisplayList.h"
#include "runtime/graphics/displaylist/GraphicsNode.h"
#include "runtime/graphics/displaylist/NodeCommandReader.h"
#include "runtime/graphics/vector/VectorContext.h"
#include "support/CommandWriter.h"

namespace tolvan {
namespace {

constexpr float kTwoPi = 6.2831853f;

void expectBounds(const GraphicsNode& node, float x, float y, float width, float height)
{
    EXPECT_FLOAT_EQ(node.bounds.x, x);
    EXPECT_FLOAT_EQ(node.bounds.y, y);
    EXPECT_FLOAT_EQ(node.bounds.width, width);
    EXPECT_FLOAT_EQ(node.bounds.height, height);
}

// The end point of the path's last command.
void lastPoint(const GraphicsPath& path, float& x, float& y)
{
    x = path.commands[path.commands.size() - 2];
    y = path.commands.back();
}

int countCommands(const GraphicsPath& path, int code)
{
    int count = 0;
    static const size_t arguments[] = {0, 2, 2, 4, 6};
    for (size_t i = 0; i < path.commands.size(); i += 1 + arguments[size_t(path.commands[i])])
        count += int(path.commands[i]) == code;
    return count;
}

// A gradient fill (command 153) in the same program as the canvas's own gradients, as in the
// app: the two kinds of stop differ in layout, and a shared name once made one's vector code
// write the other's stops past their storage.
TEST(GraphicsNode, GradientStopsLiveBesideTheCanvasGradientStops)
{
    DisplayList list;
    const int32_t shape = int32_t(list.createNode(8, nullptr)->id);
    testing::CommandWriter w;
    w.command(153).i(shape).i(0).i(2).f(819.2f).f(0).f(0).f(819.2f).f(5).f(6);
    w.f(0).i(int32_t(0xff0000ffu)).f(1).i(int32_t(0x0000ff80u));
    const std::vector<uint8_t> bytes = w.bytes();
    NodeCommandReader::apply(list, bytes.data(), bytes.size());
    const auto& graphics = *static_cast<GraphicsNode*>(list.node(shape));
    ASSERT_EQ(graphics.paths.size(), 1u);
    const GraphicsPath& path = *graphics.paths.front();
    ASSERT_EQ(path.stops.size(), 2u);
    EXPECT_EQ(path.stops[1].ratio, 1);
    EXPECT_EQ(path.stops[1].rgba, 0x0000ff80u);

    const GradientStop canvasStops[2] = {{0, {1, 0, 0, 1}}, {1, {0, 0, 1, 1}}};
    const std::vector<uint8_t> texels = VectorContext::gradientTexels(canvasStops, 2);
    ASSERT_EQ(texels.size(), size_t(VectorContext::kGradientTexels) * 4);
    EXPECT_EQ(texels[0], 255);
    EXPECT_EQ(texels[texels.size() - 2], 254);
}

TEST(GraphicsNode, LineStylesWidenTheBounds)
{
    struct Case {
        int thickness;
        float x, y, width, height;
    };
    // A 10 x 10 rectangle at (0, 0).
    const Case cases[] = {
        {0, 0, 0, 10, 10},
        {1, 0, 0, 11, 11},
        {3, -1, -1, 13, 13},
        {4, -2, -2, 14, 14},
        {5, -3, -3, 16, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.thickness);
        GraphicsNode node;
        node.lineStyle(c.thickness, 0xFF0000, 1);
        node.drawRect(0, 0, 10, 10);
        expectBounds(node, c.x, c.y, c.width, c.height);
    }
}

TEST(GraphicsNode, BoundsStartAtTheFirstPointAndClearStartsAfresh)
{
    GraphicsNode node;
    node.beginFill(0xFF, 1);
    node.drawRect(5000, 5000, 10, 20);
    expectBounds(node, 5000, 5000, 10, 20);

    node.lineStyle(4, 0, 1);
    node.clearGraphics();
    EXPECT_TRUE(node.paths.empty());
    expectBounds(node, 0, 0, 0, 0);
    node.beginFill(0xFF, 1);
    node.drawRect(-10, -10, 5, 5);
    // Neither the old drawing nor the old stroke extents remain.
    expectBounds(node, -10, -10, 5, 5);
}

TEST(GraphicsNode, ArcsAndCircles)
{
    struct Case {
        const char* name;
        float start, end;
        bool anticlockwise;
        int segments;
    };
    const Case cases[] = {
        {"drawArc 0 to 0 is a full circle", 0, 0, false, 4},
        {"a full turn from 0.3 keeps its fifth segment", 0.3f, 0.3f, false, 5},
        {"anticlockwise full turn from 1", 1, 1, true, 5},
        {"a quarter", 0, kTwoPi / 4, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GraphicsNode node;
        node.beginFill(0xFF, 1);
        node.drawArc(0, 0, 10, c.start, c.end, c.anticlockwise);
        const GraphicsPath& path = *node.paths.front();
        EXPECT_EQ(countCommands(path, GraphicsPath::CubicCurveTo), c.segments);
        float x, y;
        lastPoint(path, x, y);
        const float end = c.end == c.start ? c.start : c.end;
        EXPECT_NEAR(x, 10 * std::cos(end), 1e-3);
        EXPECT_NEAR(y, 10 * std::sin(end), 1e-3);
    }

    GraphicsNode full;
    full.drawArc(0, 0, 10, 0, 0, false);
    expectBounds(full, -10, -10, 20, 20);
    GraphicsNode circle;
    circle.drawCircle(0, 0, 10);
    expectBounds(circle, -11, -11, 23, 23);
    // A quarter arc in negative angles reaches the top of the circle.
    GraphicsNode top;
    top.drawArc(0, 0, 10, -2.3561945f, -0.7853982f, false);
    EXPECT_FLOAT_EQ(top.bounds.y, -10);
}

TEST(GraphicsNode, PathsAndTheirOrder)
{
    GraphicsNode node;
    node.lineStyle(2, 0x00FF00, 0.5f);
    node.beginFill(0x1234567, 1);
    ASSERT_EQ(node.paths.size(), 2u);
    // The fill goes under the stroke; an over-wide colour gets red forced full.
    EXPECT_EQ(node.paths[0]->type, GraphicsPath::Fill);
    EXPECT_EQ(node.paths[0]->rgba, 0xFF4567FFu);
    EXPECT_EQ(node.paths[1]->rgba, 0x00FF007Fu);

    GraphicsNode round;
    round.beginFill(0, 1);
    round.drawRoundRect(0, 0, 20, 10, 20, 10);
    EXPECT_EQ(countCommands(*round.paths[0], GraphicsPath::CubicCurveTo), 4);
    EXPECT_EQ(countCommands(*round.paths[0], GraphicsPath::CurveTo), 0);
}

TEST(GraphicsNode, AChangeMarksTheSpriteAboveIt)
{
    ContainerNode parent;
    ContainerNode host;
    parent.addChildAt(host, 0);
    GraphicsNode drawing(&host);
    drawing.lineTo(3, 4);
    EXPECT_EQ(drawing.redraw, 1);
    EXPECT_TRUE(host.cacheDirty);
    EXPECT_TRUE(parent.cacheDirty);
}

} // namespace
} // namespace tolvan
