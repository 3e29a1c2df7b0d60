// The renderer's geometry on the CPU: flattening, arcs, caps and joins, fills and strokes
// as the back end receives them, the state stack's clips, gradient texels and their textures,
// and which paths go to the back end as circles.

#include "runtime/graphics/vector/VectorContext.h"
#include "runtime/graphics/vector/tests/support/RecordingBackend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace tolvan;
using tolvan::test::RecordedDraw;
using tolvan::test::RecordedPath;
using tolvan::test::RecordingBackend;

namespace {

// Written out because M_PI is not part of standard C++. The arc, rotation and curve division cases
// below are built from it.
constexpr float kPi = 3.14159265358979323846f;

// The fixture gives a test its own context and its own recording back end with a frame already
// begun, so a test can draw at once and then compare what arrived in `backend->draws`. Nothing
// carries over from one test to the next.
class VectorContextTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The context takes ownership of the back end, so the raw pointer has to be taken before
        // the move, when `owned` becomes null. `backend` only observes: it must not be deleted,
        // and it is good only while the context keeps the object.
        auto owned = std::make_unique<RecordingBackend>();
        backend = owned.get();
        context = VectorContext::create(std::move(owned));
        context->beginFrame(100, 100, 1);
    }

    // The commands' codes, in order.
    std::vector<int> codes() const
    {
        // The command list is one flat run of floats in which a code is followed by its arguments,
        // so codes are found only by stepping over those arguments: six for a cubic, none for a
        // close, one for a winding, two for a move or a line. A command of another length has to
        // be added to the step below, or its coordinates would be read as codes.
        std::vector<int> result;
        const auto& commands = context->commands();
        for (size_t i = 0; i < commands.size();) {
            const int code = int(commands[i]);
            result.push_back(code);
            i += code == CommandBezierTo ? 7 : code == CommandClose ? 1 : code == CommandWinding ? 2 : 3;
        }
        return result;
    }

    // Needs at least one recorded draw, since `back()` on an empty vector is undefined. The
    // reference points into `draws`, so a further draw may move the storage under it, and a flush
    // empties it.
    const RecordedDraw& lastDraw() const { return backend->draws.back(); }

    RecordingBackend* backend = nullptr;
    std::unique_ptr<VectorContext> context;
};

} // namespace

// The expected counts follow the sweep divided by a quarter turn and rounded to the nearest whole
// number, held to 4. A sweep of 0.74 pi is 1.48 quarters and takes one cubic, 0.76 pi is 1.52 and
// takes two, and 3 pi is cut to a full turn. Going clockwise from 0 to -pi/2 covers 1.5 pi, which
// is three quarters.
TEST_F(VectorContextTest, ArcSplitsIntoOneCubicPerQuarterTurnAtMost)
{
    struct Case {
        float sweep;
        int32_t dir;
        int cubics;
    };
    const Case cases[] = {
        {kPi / 2, WindingCW, 1},      {kPi * 0.74f, WindingCW, 1}, {kPi * 0.76f, WindingCW, 2},
        {kPi * 1.7f, WindingCW, 3},   {kPi * 2, WindingCW, 4},     {kPi * 3, WindingCW, 4},
        {-kPi / 2, WindingCCW, 1},    {-kPi * 2, WindingCCW, 4},
        // A clockwise arc to a smaller angle goes the long way round.
        {-kPi / 2, WindingCW, 3},
    };
    for (const Case& c : cases) {
        context->beginPath();
        context->arc(50, 50, 10, 0, c.sweep, c.dir);
        const auto found = codes();
        ASSERT_FALSE(found.empty());
        EXPECT_EQ(found.front(), CommandMoveTo) << c.sweep;
        EXPECT_EQ(int(std::count(found.begin(), found.end(), int(CommandBezierTo))), c.cubics)
            << "sweep " << c.sweep << " dir " << c.dir;
    }
    // A quarter circle's handles are 0.5523 radii long.
    context->beginPath();
    context->arc(0, 0, 100, 0, kPi / 2, WindingCW);
    // The stream here is MoveTo, 100, 0, BezierTo, then the first control point. The curve leaves
    // (100, 0) straight along y, so index 5 holds 100 x 0.5523 = 55.23.
    const auto& commands = context->commands();
    EXPECT_NEAR(commands[5], 55.23f, 0.01f); // first control point's y
    // After other commands the arc joins with a line.
    context->arc(0, 0, 50, 0, kPi / 2, WindingCW);
    // No `beginPath` came between the two arcs, so the codes run MoveTo, BezierTo, LineTo,
    // BezierTo, and index 2 is the joining line.
    EXPECT_EQ(codes()[2], CommandLineTo);
}

// The first `lineTo` has no current point to start from and so acts as a move to (10, 10). The
// three calls give three points, not a fourth one at the origin.
TEST_F(VectorContextTest, LineToWithoutMoveToStartsAPath)
{
    context->lineTo(10, 10);
    context->lineTo(60, 10);
    context->lineTo(60, 60);
    context->fill();
    ASSERT_EQ(backend->draws.size(), 1u);
    ASSERT_EQ(lastDraw().paths.size(), 1u);
    EXPECT_EQ(lastDraw().paths[0].count, 3);
}

// The box is drawn between the `moveTo` and the `lineTo` of another path. Had it gone into the
// current path, the stroke would hold the box's outline too, and the `lineTo` would not continue
// from (10, 20).
TEST_F(VectorContextTest, FillRectLeavesTheCurrentPathIntact)
{
    context->beginPath();
    context->moveTo(10, 20);
    context->fillRect(0, 0, 5, 5);
    context->lineTo(90, 20);
    context->setStrokeWidth(4);
    context->stroke();
    ASSERT_EQ(backend->draws.size(), 2u);
    const RecordedDraw& rect = backend->draws[0];
    ASSERT_EQ(rect.paths.size(), 1u);
    EXPECT_EQ(rect.paths[0].count, 4);
    EXPECT_TRUE(rect.paths[0].convex);
    const RecordedDraw& line = backend->draws[1];
    ASSERT_EQ(line.paths.size(), 1u);
    EXPECT_EQ(line.paths[0].count, 2);
    // Butt caps: the ribbon spans the line's own ends, half a fringe beyond and inside them.
    float minX = 1e9f, maxX = -1e9f;
    // Across the line the ribbon reaches half the width plus half a fringe, 2 + 0.5 = 2.5, so its
    // vertices lie at y 17.5 and 22.5. Along the line only the half fringe is added: 10 - 0.5 =
    // 9.5 and 90 + 0.5 = 90.5.
    for (const VectorVertex& v : line.paths[0].stroke) {
        minX = std::min(minX, v.x);
        maxX = std::max(maxX, v.x);
        EXPECT_NEAR(std::fabs(v.y - 20), 2.5f, 1e-4f);
    }
    EXPECT_NEAR(minX, 9.5f, 1e-4f);
    EXPECT_NEAR(maxX, 90.5f, 1e-4f);
}

TEST_F(VectorContextTest, GrowingPathFlattensOnlyItsNewCommands)
{
    // Drawn clockwise on screen, so the first fill turns the points round; the line added
    // after it must still continue from the last point given, not from a turned copy.
    context->moveTo(10, 10);
    context->lineTo(10, 50);
    context->lineTo(50, 50);
    context->fill();
    context->lineTo(50, 10);
    context->setStrokeWidth(2);
    context->stroke();
    const RecordedDraw& stroke = lastDraw();
    ASSERT_EQ(stroke.paths.size(), 1u);
    // Three points given before the fill and one after it. The fill closes the shape only for
    // itself, so the stroke still finds an open path with two caps.
    EXPECT_EQ(stroke.paths[0].count, 4);
    EXPECT_FALSE(stroke.paths[0].closed);
    // Butt caps at (10, 10) going down and at (50, 10) going up, half a fringe beyond the ends.
    const VectorVertex& start = stroke.paths[0].stroke.front();
    const VectorVertex& end = stroke.paths[0].stroke.back();
    // Half the width plus half a fringe is 1 + 0.5 = 1.5, which puts the edge vertices at 10 + 1.5
    // and 50 + 1.5, and the caps lie at 10 - 0.5. An order left turned round by the fill would put
    // the first cap elsewhere.
    EXPECT_NEAR(start.x, 11.5f, 1e-4f);
    EXPECT_NEAR(start.y, 9.5f, 1e-4f);
    EXPECT_NEAR(end.x, 51.5f, 1e-4f);
    EXPECT_NEAR(end.y, 9.5f, 1e-4f);
}

// Closing ends the first subpath, and the next `lineTo` opens another at (10, 10), the start of
// the closed one, not at its last point (50, 50). The second path therefore has two points, (10,
// 10) and (10, 90), and is open.
TEST_F(VectorContextTest, LineAfterClosePathStartsAtTheClosedPathsStart)
{
    context->moveTo(10, 10);
    context->lineTo(50, 10);
    context->lineTo(50, 50);
    context->closePath();
    context->lineTo(10, 90);
    context->setStrokeWidth(2);
    context->stroke();
    const RecordedDraw& draw = lastDraw();
    ASSERT_EQ(draw.paths.size(), 2u);
    EXPECT_TRUE(draw.paths[0].closed);
    EXPECT_EQ(draw.paths[1].count, 2);
    EXPECT_FALSE(draw.paths[1].closed);
}

// The vertex totals can be checked by hand. A butt or square line has 4 vertices for each of its
// two ends, 8 in all. The mitred box has 2 for each of four corners and 2 that close the ribbon,
// 10 in all, while bevelling takes 8 at a corner: 4 x 8 + 2 = 34.
TEST_F(VectorContextTest, StrokeVertexCountsFollowCapsAndJoins)
{
    struct Case {
        const char* name;
        bool rect;
        int32_t cap;
        int32_t join;
        float width;
        size_t vertices;
    };
    // Round caps of half-width 5 take 6 divisions: 4 x 6 + 4 vertices.
    const Case cases[] = {
        {"butt line", false, LineButt, LineMiter, 2, 8},
        {"square line", false, LineSquare, LineMiter, 2, 8},
        {"round line", false, LineRound, LineMiter, 10, 28},
        {"miter rect", true, LineButt, LineMiter, 2, 10},
        {"bevel rect", true, LineButt, LineBevel, 2, 34},
    };
    for (const Case& c : cases) {
        context->beginPath();
        if (c.rect) {
            context->rect(0, 0, 100, 100);
        } else {
            context->moveTo(0, 0);
            context->lineTo(50, 0);
        }
        context->setLineCap(c.cap);
        context->setLineJoin(c.join);
        context->setStrokeWidth(c.width);
        context->stroke();
        ASSERT_EQ(lastDraw().paths.size(), 1u) << c.name;
        EXPECT_EQ(lastDraw().paths[0].stroke.size(), c.vertices) << c.name;
    }
}

// The expected values agree with pi / (2 acos(r / (r + 0.25))) rounded up, and none is below 2.
// For a radius of 5, acos(5 / 5.25) is about 0.31, and pi / 0.62 is 5.07, so 6 divisions. The
// count grows far more slowly than the radius: ten times the radius, from 10 to 100, takes it only
// from 8 to 23.
TEST_F(VectorContextTest, RoundCapDivisionsGrowWithTheRadius)
{
    struct Case {
        float radius;
        int divisions;
    };
    const Case cases[] = {{0.5f, 2}, {1, 3}, {2, 4}, {5, 6}, {10, 8}, {50, 16}, {100, 23}};
    for (const Case& c : cases)
        EXPECT_EQ(PathCache::curveDivisions(c.radius, kPi, 0.25f), c.divisions) << c.radius;
}

TEST_F(VectorContextTest, ThinStrokesWidenToOneFringeWithProportionalAlpha)
{
    struct Case {
        float width;
        float drawnWidth;
        float alpha;
    };
    const Case cases[] = {{0.5f, 1, 0.5f}, {0.25f, 1, 0.25f}, {1.5f, 1.5f, 1}, {3, 3, 1}};
    for (const Case& c : cases) {
        context->beginPath();
        context->moveTo(0, 10);
        context->lineTo(50, 10);
        context->setStrokeWidth(c.width);
        context->stroke();
        EXPECT_FLOAT_EQ(lastDraw().strokeWidth, c.drawnWidth) << c.width;
        EXPECT_FLOAT_EQ(lastDraw().paint.inner.a, c.alpha) << c.width;
    }
    // Width scales with the transform.
    context->scale(2, 2);
    context->setStrokeWidth(1.5f);
    context->stroke();
    EXPECT_FLOAT_EQ(lastDraw().strokeWidth, 3);
}

TEST_F(VectorContextTest, StrokesTakeTheStrokeColoursAlphaAndImagesTheGlobalAlphaOnly)
{
    // The two colours have different alphas, so each result tells which one was used: 0.25 x 0.8 =
    // 0.2 comes from the stroke colour, 0.5 x 0.8 = 0.4 from the fill colour, and a plain 0.8 from
    // neither.
    context->setFillColor({1, 0, 0, 0.5f});
    context->setStrokeColor({0, 0, 1, 0.25f});
    context->setGlobalAlpha(0.8f);
    context->moveTo(0, 0);
    context->lineTo(50, 0);
    context->stroke();
    EXPECT_FLOAT_EQ(lastDraw().paint.inner.a, 0.25f * 0.8f);

    context->drawImageCommand(std::make_unique<ImageQuad>());
    EXPECT_EQ(lastDraw().kind, RecordedDraw::Image);
    EXPECT_FLOAT_EQ(lastDraw().paint.inner.a, 0.8f);

    auto text = std::make_unique<TextCommand>();
    text->stroke = true;
    context->drawTextCommand(std::move(text));
    EXPECT_FLOAT_EQ(lastDraw().paint.inner.a, 0.8f);
    context->drawTextCommand(std::make_unique<TextCommand>());
    EXPECT_FLOAT_EQ(lastDraw().paint.inner.a, 0.5f * 0.8f);
}

// Each restore must pop as many clips as were pushed in the state it leaves. A pop too few would
// leave later drawing clipped, and a pop too many would remove a clip that an outer state still
// needs.
TEST_F(VectorContextTest, RestorePopsTheClipsOfTheStateItLeaves)
{
    // Counts the pops since the frame began, so the expected numbers add up through the test: 0,
    // then 2, then 3. That works because nothing here flushes, which would empty the draws.
    auto pops = [&] {
        return std::count_if(backend->draws.begin(), backend->draws.end(),
                             [](const RecordedDraw& d) { return d.kind == RecordedDraw::ClipPop; });
    };
    context->rect(0, 0, 10, 10);
    context->clip();
    // A state saved after the clip did not push it: leaving it keeps the clip.
    context->save();
    context->restore();
    EXPECT_EQ(pops(), 0);
    // Two clips in one saved state both go.
    context->save();
    // Clipping leaves the path in place, so both calls use the same box and each pushes a clip of
    // its own.
    context->clip();
    context->clip();
    context->restore();
    EXPECT_EQ(pops(), 2);
    // Saves past the stack's depth are matched by their restores, not by earlier saves: the
    // state holding this clip is left only by the restore of its own save.
    for (int i = 1; i < VectorContext::kMaxStates; ++i)
        context->save();
    context->clip();
    // These saves store no state but must still be counted. If they were dropped uncounted, the
    // first of the four restores would leave the state that holds the clip and pop it too early.
    for (int i = 0; i < 4; ++i)
        context->save();
    for (int i = 0; i < 4; ++i)
        context->restore();
    EXPECT_EQ(pops(), 2);
    context->restore();
    EXPECT_EQ(pops(), 3);
}

// A gradient becomes one row of 1024 texels of four bytes, 4096 in all. Texel i stands at i /
// 1024, so 512 is exactly halfway and 1023 falls just short of the end. Channels are cut down, not
// rounded: 127.5 gives 127, and blue at 1023 / 1024 is 254.75, giving 254. Colours are not
// multiplied by alpha, as half-transparent green keeps its 255.
TEST_F(VectorContextTest, GradientTexelsSpreadTheStops)
{
    const VectorColor red{1, 0, 0, 1}, blue{0, 0, 1, 1}, green{0, 1, 0, 0.5f};
    struct Case {
        const char* name;
        std::vector<GradientStop> stops;
        int texel;
        std::array<uint8_t, 4> expected;
    };
    // The clamping case can tell the difference: with offsets left at -3 and 7, the middle texel
    // would lie 0.35 of the way along and come out as 165, 0, 89 instead of an even mix.
    const Case cases[] = {
        {"first texel takes the first stop", {{0, red}, {1, blue}}, 0, {255, 0, 0, 255}},
        {"middle is halfway", {{0, red}, {1, blue}}, 512, {127, 0, 127, 255}},
        {"last texel nears the last stop", {{0, red}, {1, blue}}, 1023, {0, 0, 254, 255}},
        {"one stop paints everywhere", {{0.5f, green}}, 3, {0, 255, 0, 127}},
        {"one stop paints everywhere", {{0.5f, green}}, 1000, {0, 255, 0, 127}},
        {"before the first stop", {{0.5f, red}, {0.75f, blue}}, 100, {255, 0, 0, 255}},
        {"after the last stop", {{0.5f, red}, {0.75f, blue}}, 900, {0, 0, 255, 255}},
        {"stops are sorted by offset", {{1, blue}, {0, red}}, 0, {255, 0, 0, 255}},
        {"offsets are clamped", {{-3, red}, {7, blue}}, 512, {127, 0, 127, 255}},
        {"no stops give transparent texels", {}, 512, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // With no stops the count is 0 and `data()` may be null, so the function must not read
        // through the pointer in that case.
        const auto texels = VectorContext::gradientTexels(c.stops.data(), int(c.stops.size()));
        ASSERT_EQ(texels.size(), 4096u);
        const std::array<uint8_t, 4> found{texels[size_t(c.texel) * 4], texels[size_t(c.texel) * 4 + 1],
                                           texels[size_t(c.texel) * 4 + 2], texels[size_t(c.texel) * 4 + 3]};
        EXPECT_EQ(found, c.expected) << c.name << " at " << c.texel;
    }
}

TEST_F(VectorContextTest, GradientTexturesLiveUntilTheFlushThatDrawsThem)
{
    const GradientStop stops[] = {{0, {1, 0, 0, 1}}, {1, {0, 0, 1, 1}}};
    const VectorPaint first = context->linearGradient(stops, 2, 0, 0, 100, 0);
    context->setFillPaint(first);
    context->fillRect(0, 0, 10, 10);
    // Once this paint replaces the first, no state holds the first gradient, yet the box already
    // recorded still refers to its texture. Deleting it at the replacement would leave that draw
    // without its texels.
    const VectorPaint second = context->radialGradient(stops, 2, 50, 50, 0, 50, 50, 20);
    context->setFillPaint(second);
    context->fillRect(20, 0, 10, 10);
    // Both textures are there for the flush.
    EXPECT_TRUE(backend->textures.contains(first.image));
    EXPECT_TRUE(backend->textures.contains(second.image));
    // After the flush the first texture is dropped, while the second stays because it is still the
    // current fill paint and the next frame may draw with it.
    context->endFrame(false);
    EXPECT_FALSE(backend->textures.contains(first.image));
    EXPECT_TRUE(backend->textures.contains(second.image));

    // A replaced gradient that a saved state still holds stays too.
    context->beginFrame(100, 100, 1);
    const VectorPaint third = context->linearGradient(stops, 2, 0, 0, 0, 100);
    context->setFillPaint(third);
    // The save puts a copy of the state holding `third` on the stack, and the next paint replaces
    // it only in the top state. Looking at the current state alone would delete a texture that a
    // later restore brings back.
    context->save();
    context->setFillPaint(context->linearGradient(stops, 2, 0, 0, 10, 0));
    context->endFrame(false);
    EXPECT_TRUE(backend->textures.contains(third.image));
}

// The paint is set before the scale, yet the fill's transform applies to it. The gradient runs
// from (0, 0) to (0, 100), so its x axis is (0, 100) and its y axis (-100, 0). Scaled by 2 they
// become (0, 200) and (-200, 0), the values checked in `xform`.
TEST_F(VectorContextTest, PaintsTakeTheTransformOfTheFill)
{
    const GradientStop stops[] = {{0, {1, 0, 0, 1}}, {1, {0, 0, 1, 1}}};
    context->setFillPaint(context->linearGradient(stops, 2, 0, 0, 0, 100));
    context->scale(2, 2);
    context->fillRect(0, 0, 10, 10);
    const VectorTransform& xform = lastDraw().paint.xform;
    // (0, 100) along the gradient's x axis, then scaled by 2.
    EXPECT_FLOAT_EQ(xform[0], 0);
    EXPECT_FLOAT_EQ(xform[1], 200);
    EXPECT_FLOAT_EQ(xform[2], -200);
    EXPECT_EQ(lastDraw().paint.kind, PaintKind::Linear);
}

// The blend factors leave the target multiplied by one minus the source alpha, so full coverage
// erases entirely and a half-covered edge keeps half. The paint's alpha therefore has to be 1:
// taking the global 0.5 would erase only half of what is there.
TEST_F(VectorContextTest, ClearRectErasesByCoverageWithoutTheGlobalAlpha)
{
    context->setGlobalAlpha(0.5f);
    context->moveTo(5, 5);
    context->clearRect(0, 0, 10.5f, 10);
    const RecordedDraw& draw = lastDraw();
    EXPECT_FLOAT_EQ(draw.paint.inner.a, 1);
    EXPECT_EQ(draw.op.srcRGB, BlendZero);
    EXPECT_EQ(draw.op.dstRGB, BlendOneMinusSrcAlpha);
    float maxX = 0;
    for (const VectorVertex& v : draw.paths[0].fill)
        maxX = std::max(maxX, v.x);
    // The box is not rounded: its fan ends half a fringe inside x 10.5.
    EXPECT_FLOAT_EQ(maxX, 10.0f);
    // Three floats are the MoveTo code and its x and y, so the erased box added nothing to the
    // current path.
    EXPECT_EQ(context->commands().size(), 3u);
    // Boxes of no area, or not finite, draw nothing.
    const size_t draws = backend->draws.size();
    context->clearRect(0, 0, 0, 10);
    context->fillRect(0, 0, 10, 0);
    // NAN compares false with any number, so a check for a width of zero or less would not catch
    // this box by itself.
    context->fillRect(0, 0, NAN, 10);
    EXPECT_EQ(backend->draws.size(), draws);
}

// A box whose edges all fall on whole target pixels needs no smoothing, and its path arrives with
// an empty `stroke`. What counts is the place after the transform: 10.5 scaled by 2 is 21 and the
// far edge (10.5 + 20) x 2 is 61, both whole, while 10 moved by 0.5 is not.
TEST_F(VectorContextTest, BoxesOnPixelBoundariesFillWithoutAFringe)
{
    struct Case {
        const char* name;
        float tx, ty, sx, rotation;
        float x, y;
        bool fringe;
    };
    const Case cases[] = {
        {"integral", 0, 0, 1, 0, 10, 10, false},
        {"half-pixel x", 0, 0, 1, 0, 10.5f, 10, true},
        {"half-pixel y", 0, 0, 1, 0, 10, 10.25f, true},
        {"translated off the grid", 0.5f, 0, 1, 0, 10, 10, true},
        {"scaled onto the grid", 0, 0, 2, 0, 10.5f, 10.5f, false},
        {"turned", 0, 0, 1, 0.3f, 10, 10, true},
    };
    for (const Case& c : cases) {
        // The transform builds up from call to call, so without this reset a case would inherit
        // the moves and turns of those before it.
        context->resetTransform();
        context->translate(c.tx, c.ty);
        context->scale(c.sx, c.sx);
        context->rotate(c.rotation);
        context->fillRect(c.x, c.y, 20, 15);
        const RecordedPath& path = lastDraw().paths.at(0);
        EXPECT_EQ(!path.stroke.empty(), c.fringe) << c.name;
        if (!c.fringe) {
            // The fan keeps the box's own edges.
            float minX = 1e6f, maxX = -1e6f;
            for (const VectorVertex& v : path.fill) {
                minX = std::min(minX, v.x);
                maxX = std::max(maxX, v.x);
            }
            // The expected edges leave out the translation, which is right only while the cases
            // without a fringe have `tx` 0. A new one that is moved by whole pixels has to add
            // `tx` here.
            EXPECT_FLOAT_EQ(minX, c.x * c.sx) << c.name;
            EXPECT_FLOAT_EQ(maxX, (c.x + 20) * c.sx) << c.name;
        }
    }
    // clearRect takes the same way.
    context->resetTransform();
    context->clearRect(0, 0, 10, 10);
    EXPECT_TRUE(lastDraw().paths.at(0).stroke.empty());
}

TEST_F(VectorContextTest, OnlyAWholeCircleOfASolidColourFillsAsACircle)
{
    // Without this the recording back end refuses circles, and the cases that expect one could not
    // pass.
    backend->circles = true;
    struct Case {
        const char* name;
        std::function<void(VectorContext&)> path;
        bool circle;
        float cx, cy, r; // on the target, when a circle
    };
    const float turn = kPi * 2;
    // Centre and radius are expected in target pixels. In the scaled and turned case, (3, 0) turns
    // to (0, 3), scales to (0, 6) and moves to (30, 46), and the radius 4 becomes 8. Mirroring
    // keeps a circle round and sends x 10 to 50 - 10 = 40. An uneven scale or a skew makes an
    // ellipse, which one radius cannot describe.
    const Case cases[] = {
        {"full turn", [&](VectorContext& c) { c.arc(10, 20, 5, 0, turn, WindingCW); }, true, 10, 20, 5},
        {"anticlockwise, then closed", [&](VectorContext& c) {
             c.arc(10, 20, 5, 0, -turn, WindingCCW);
             c.closePath();
         }, true, 10, 20, 5},
        {"scaled and turned", [&](VectorContext& c) {
             c.translate(30, 40);
             c.scale(2, 2);
             c.rotate(kPi / 2);
             c.arc(3, 0, 4, 0, turn, WindingCW);
         }, true, 30, 46, 8},
        {"mirrored", [&](VectorContext& c) {
             c.transform(-1, 0, 0, 1, 50, 0);
             c.arc(10, 20, 5, 0, turn, WindingCW);
         }, true, 40, 20, 5},
        {"part of a turn", [&](VectorContext& c) { c.arc(10, 20, 5, 0, turn * 0.9f, WindingCW); }, false, 0, 0, 0},
        {"after a moveTo", [&](VectorContext& c) {
             c.moveTo(10, 20);
             c.arc(10, 20, 5, 0, turn, WindingCW);
         }, false, 0, 0, 0},
        {"followed by a line", [&](VectorContext& c) {
             c.arc(10, 20, 5, 0, turn, WindingCW);
             c.lineTo(40, 40);
         }, false, 0, 0, 0},
        {"two circles", [&](VectorContext& c) {
             c.arc(10, 20, 5, 0, turn, WindingCW);
             c.arc(30, 20, 5, 0, turn, WindingCW);
         }, false, 0, 0, 0},
        {"uneven scale", [&](VectorContext& c) {
             c.scale(2, 1);
             c.arc(10, 20, 5, 0, turn, WindingCW);
         }, false, 0, 0, 0},
        {"skewed", [&](VectorContext& c) {
             c.transform(1, 0, 0.5f, 1, 0, 0);
             c.arc(10, 20, 5, 0, turn, WindingCW);
         }, false, 0, 0, 0},
        {"gradient", [&](VectorContext& c) {
             const GradientStop stops[] = {{0, {1, 0, 0, 1}}, {1, {0, 0, 1, 1}}};
             c.setFillPaint(c.linearGradient(stops, 2, 0, 0, 10, 0));
             c.arc(10, 20, 5, 0, turn, WindingCW);
         }, false, 0, 0, 0},
        {"under half a pixel", [&](VectorContext& c) { c.arc(10, 20, 0.4f, 0, turn, WindingCW); }, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Save and restore keep a case's transform and paint from reaching the next one. The path
        // is not reset by them, hence the `beginPath` in each round.
        context->save();
        context->setFillColor({0.2f, 0.4f, 0.6f, 1});
        context->setGlobalAlpha(0.5f);
        context->beginPath();
        // Runs after the colour is set so that the gradient case can replace it, and before the
        // fill so that its transform is in force when the arc is added.
        c.path(*context);
        context->fill();
        const RecordedDraw& draw = lastDraw();
        ASSERT_EQ(draw.kind == RecordedDraw::Circle, c.circle) << c.name;
        if (c.circle) {
            EXPECT_NEAR(draw.circle[0], c.cx, 1e-4f) << c.name;
            EXPECT_NEAR(draw.circle[1], c.cy, 1e-4f) << c.name;
            EXPECT_NEAR(draw.circle[2], c.r, 1e-4f) << c.name;
            // The colour with the global alpha, as the path's fill would take it.
            EXPECT_FLOAT_EQ(draw.paint.inner.a, 0.5f) << c.name;
            EXPECT_FLOAT_EQ(draw.paint.inner.b, 0.6f) << c.name;
        }
        context->restore();
    }
    // The circle stays the current path: a stroke after the fill strokes it.
    context->beginPath();
    // The fill can go out as a circle without any flattened points, so the stroke has to build
    // them from the commands, which must still be there.
    context->arc(10, 20, 5, 0, turn, WindingCW);
    context->fill();
    context->stroke();
    EXPECT_EQ(lastDraw().kind, RecordedDraw::Stroke);
    EXPECT_FALSE(lastDraw().paths.empty());
    // The end of a frame forgets the path, the circle with it.
    context->endFrame(false);
    context->beginFrame(100, 100, 1);
    // The flush has emptied the draws, so anything found now would come from this fill. A circle
    // remembered from the last frame would show up as a new draw.
    context->fill();
    EXPECT_TRUE(backend->draws.empty());
}
