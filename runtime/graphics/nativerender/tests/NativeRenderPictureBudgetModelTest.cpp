// A model of the picture budget, the rule that decides which vector drawings keep pictures
// with room to move, which hold only what shows and which give theirs back. Seeded random
// scenes on a small screen whose budget holds a few screens: drawings larger and smaller than
// the screen, some under filters, move, jump, leave and come back, grow, shrink, turn, change
// what they draw, go and come, more of them than the budget holds in some scenes and fewer in
// others. The judge is the screen: every frame shows what the same scene shows drawn with
// fresh pictures, and once every drawing has gone the pictures hold nothing. A scene that
// fails names its seed: TOLVAN_SEED=n runs scene n alone, TOLVAN_SCENES=n runs n scenes.

#include "runtime/graphics/nativerender/NativeRenderService.h"

#include "base/FileHelpers.h"
#include "base/RuntimeLog.h"
#include "runtime/graphics/displaylist/ContainerNode.h"
#include "runtime/graphics/displaylist/DisplayList.h"
#include "runtime/graphics/displaylist/FilterRecord.h"
#include "runtime/graphics/displaylist/GraphicsNode.h"
#include "runtime/graphics/displaylist/RenderCache.h"
#include "runtime/graphics/displaylist/render/NodeRasterizer.h"
#include "runtime/graphics/displaylist/render/PictureLedger.h"
#include "runtime/graphics/gl/GLContext.h"
#include "runtime/graphics/nativerender/tests/support/NativeRenderStageTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace tolvan;

namespace {

// A screen small enough that a frame drawn twice costs little in a Debug build.
constexpr int kWidth = 256;
constexpr int kHeight = 144;
// What the pictures may hold with room to move: ten screens, some 6 to 20 drawings' worth.
constexpr double kBudget = 10.0 * kWidth * kHeight;
constexpr int kScenes = 12;
constexpr int kFrames = 28;
// Where a drawing that left the screen waits.
constexpr float kAway = 20000;
// The least a drawing is scaled to. A picture finer than a new one would be serves a drawing
// that zoomed out, however much finer; drawn smaller without mipmaps, its bars alias where a
// fresh picture's are averaged. At half size and bars of 3 units and more, the two stay
// within the tolerances.
constexpr float kLeastScale = 0.5f;

// How far a frame may be from the same frame drawn with fresh pictures. A picture kept from
// an earlier frame may hold the drawing at other texels than a fresh one (up to 1.25 times
// finer, cut at other texels, in a slot of the shared atlas, whose clear border softens an
// edge, rather than a texture of its own), so an edge can fall on a pixel differently. A
// pixel is apart when the means of the 3x3 pixels around it are more than kMeanTolerance
// levels apart and it lies more than kOutsideTolerance levels outside what the fresh frame's
// 3x3 pixels around it span: an edge a pixel off is not, a picture that shows nothing, or
// another drawing's pixels, or a magnified drawing a texel off, is.
constexpr int kMeanTolerance = 24;
constexpr int kOutsideTolerance = 16;

// splitmix64: the same scenes from the same seed on every machine and library.
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t next()
    {
        uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    double uniform(double low, double high) { return low + (high - low) * double(next() >> 11) * 0x1.0p-53; }
    int below(int n) { return int(next() % uint64_t(n)); }
    bool chance(double p) { return uniform(0, 1) < p; }

private:
    uint64_t state_;
};

struct Drawing {
    GraphicsNode* node = nullptr;
    float width = 0;
    float height = 0;
    uint64_t content = 0; // the seed of what it draws
    float x = 0;
    float y = 0;
    float scale = 1;
    float turn = 0;
    float vx = 0; // units a frame while it drifts
    float vy = 0;
    float zoom = 1; // scale a frame while it zooms
    bool away = false;
    bool detached = false; // off the stage, not walked, its picture kept
};

class NativeRenderPictureBudgetModelTest : public tolvan::test::NativeRenderStageTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(startStage(kWidth, kHeight));
        service->rasterizer().setPictureBudget(kBudget);
        blur = {filter(FilterRecord::Blur, {2, 4, 0}, 4), filter(FilterRecord::Blur, {2, 0, 4}, 4)};
        glow = {filter(FilterRecord::Glow, {1, 0, 1, 0, 4, 1, 1, 0, 1, 1, 1, 1, 4, 1, 4, 1, 2, 1, 0, 1, 0, 1, 0}, 6)};
    }
    // A blur or a glow with its uniforms as the page's writer sends them (each value's count
    // first, in the order of the names), and its padding on every side.
    std::shared_ptr<FilterRecord> filter(int32_t type, const std::vector<float>& block, float padding)
    {
        FilterRecord& record = *service->displayList().createFilter(nullptr);
        record.type = type;
        record.setUniformNames(type == FilterRecord::Blur
                                   ? "blur "
                                   : "dist angle color alpha blurX blurY strength inner knockout hideObject ");
        record.setUniformData(block.data(), int32_t(block.size()));
        record.setPadding(padding, padding, padding, padding);
        return service->displayList().filter(int32_t(record.id));
    }
    std::vector<uint8_t> surfacePixels()
    {
        std::vector<uint8_t> rgba(size_t(kWidth) * kHeight * 4);
        service->nrGetPixels(0, 0, kWidth, kHeight, rgba.data(), rgba.size());
        return rgba;
    }
    // The frame drawn again with fresh pictures: the drawings' pictures are set aside while it
    // is drawn, and given back after.
    std::vector<uint8_t> freshPixels(const std::vector<Drawing>& drawings)
    {
        std::vector<std::shared_ptr<RenderCache>> kept;
        for (const Drawing& d : drawings)
            kept.push_back(d.node ? std::exchange(d.node->cachedDrawing, nullptr) : nullptr);
        service->nrRender();
        std::vector<uint8_t> pixels = surfacePixels();
        for (size_t k = 0; k < drawings.size(); ++k) {
            if (drawings[k].node)
                drawings[k].node->cachedDrawing = std::move(kept[k]);
        }
        return pixels;
    }
    void finalize(GraphicsNode& node)
    {
        if (node.parent)
            root->removeChild(node);
        service->displayList().scriptObjectFinalized(DisplayList::ObjectKind::Node, int32_t(node.id));
    }
    // A command buffer with `commands` (words), read to its end: drawings whose script
    // objects went are released.
    void update(std::vector<uint32_t> commands = {})
    {
        commands.insert(commands.begin(), {0, uint32_t(commands.size() + 2)});
        service->nrUpdate(reinterpret_cast<const uint8_t*>(commands.data()), commands.size() * 4);
    }

    // Runs scene `seed`; "" when every frame showed what fresh pictures show and the pictures
    // held nothing after, else what went wrong. `pastBudget` tells whether the pictures held
    // more than the budget in some frame.
    std::string runScene(uint64_t seed, bool& pastBudget);

    std::vector<std::shared_ptr<FilterRecord>> blur;
    std::vector<std::shared_ptr<FilterRecord>> glow;
};

// A ground of one colour, bars across and down of others at their own pitch, and a few
// translucent squares: edges everywhere, each drawing's own. Around it, within its bounds, a
// clear frame of kFrame units: where a picture ends at the drawing's edge, linear filtering
// reads past it (a clear border in the atlas, the edge again in a texture of its own), and
// the edge pixels of the same drawing differ with where its picture was put, budget or not.
constexpr float kFrame = 6;

void paint(GraphicsNode& node, const Drawing& d)
{
    Random r(d.content);
    node.clearGraphics();
    node.beginFill(0, 0);
    node.drawRect(-kFrame, -kFrame, d.width + 2 * kFrame, d.height + 2 * kFrame);
    const auto colour = [&r] { return int32_t(r.next() & 0xffffff); };
    node.beginFill(colour(), float(r.uniform(0.3, 1)));
    node.drawRect(0, 0, d.width, d.height);
    // At most some hundred bars each way, however large the drawing.
    const float across = std::max(float(r.uniform(8, 40)), d.width / 100), bar = float(r.uniform(3, across / 2));
    node.beginFill(colour(), 1);
    for (float x = float(r.uniform(0, across)); x + bar < d.width; x += across)
        node.drawRect(x, 0, bar, d.height);
    const float down = std::max(float(r.uniform(8, 40)), d.height / 100), band = float(r.uniform(3, down / 2));
    node.beginFill(colour(), float(r.uniform(0.4, 0.9)));
    for (float y = float(r.uniform(0, down)); y + band < d.height; y += down)
        node.drawRect(0, y, d.width, band);
    for (int k = r.below(4); k > 0; --k) {
        const float side = float(r.uniform(0.05, 0.4)) * std::min(d.width, d.height);
        node.beginFill(colour(), float(r.uniform(0.3, 0.8)));
        node.drawRect(float(r.uniform(0, d.width - side)), float(r.uniform(0, d.height - side)), side, side);
    }
    node.endFill();
}

// Somewhere a drawing of that size shows at least in part, or now and then just past an edge.
void placeAround(Drawing& d, Random& r)
{
    const float w = d.width * d.scale, h = d.height * d.scale;
    d.x = float(r.uniform(-w + 4, kWidth - 4));
    d.y = float(r.uniform(-h + 4, kHeight - 4));
    if (r.chance(0.1))
        d.x = r.chance(0.5) ? -w - float(r.uniform(0, 20)) : kWidth + float(r.uniform(0, 20));
}

void pose(Drawing& d)
{
    d.node->setX(d.x + (d.away ? kAway : 0));
    d.node->setY(d.y);
    d.node->setScaleX(d.scale);
    d.node->setScaleY(d.scale);
    d.node->setRotation(d.turn);
}

struct Difference {
    size_t pixels = 0; // apart by more than the tolerances
    int most = 0; // the most a pixel's 3x3 mean was apart, of those
    int atX = -1;
    int atY = -1;
};

// Pixel (x, y) of `seen` against `fresh`: how far the means of the 3x3 pixels around it are
// apart, and how far it lies outside what the 3x3 pixels of `fresh` around it span, in the
// channel where each is most.
struct Apart {
    int mean = 0;
    int outside = 0;
};

Apart apartAt(const std::vector<uint8_t>& seen, const std::vector<uint8_t>& fresh, int x, int y)
{
    Apart apart;
    for (size_t c = 0; c < 4; ++c) {
        int sum = 0, low = 255, high = 0;
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const size_t at = (size_t(y + dy) * kWidth + size_t(x + dx)) * 4 + c;
                sum += int(seen[at]) - int(fresh[at]);
                low = std::min(low, int(fresh[at]));
                high = std::max(high, int(fresh[at]));
            }
        }
        const int own = seen[(size_t(y) * kWidth + size_t(x)) * 4 + c];
        apart.mean = std::max(apart.mean, (std::abs(sum) + 4) / 9);
        apart.outside = std::max({apart.outside, low - own, own - high});
    }
    return apart;
}

Difference compare(const std::vector<uint8_t>& seen, const std::vector<uint8_t>& fresh)
{
    Difference d;
    // Not the screen's outer two pixels: a filter reads its pass to the edge there, and where
    // the picture in the pass ends on a texel decides the last pixel the filter reads.
    for (int y = 2; y + 2 < kHeight; ++y) {
        for (int x = 2; x + 2 < kWidth; ++x) {
            const Apart apart = apartAt(seen, fresh, x, y);
            if (apart.mean <= kMeanTolerance || apart.outside <= kOutsideTolerance)
                continue;
            if (apart.mean > d.most)
                d.most = apart.mean, d.atX = x, d.atY = y;
            ++d.pixels;
        }
    }
    return d;
}

std::string NativeRenderPictureBudgetModelTest::runScene(uint64_t seed, bool& pastBudget)
{
    Random r(seed);
    const std::shared_ptr<PictureLedger> pictures = service->rasterizer().pictures();
    const uint64_t start = pictures->heldTexels();
    // Fewer drawings than the budget holds in some scenes, many more in others.
    const int counts[] = {3, 8, 14, 22, 30, 40};
    const int wanted = counts[seed % std::size(counts)] + r.below(5);
    std::vector<Drawing> drawings;
    auto make = [&] {
        Drawing d;
        // A third larger than the screen (up to 12 screens wide), a third about its size.
        const int size = r.below(3);
        const double side = size == 0 ? r.uniform(10, 120) : size == 1 ? r.uniform(120, 400) : r.uniform(400, 3000);
        d.width = float(side * r.uniform(0.5, 1.5));
        d.height = float(side * r.uniform(0.5, 1.5));
        d.content = r.next();
        d.scale = r.chance(0.6) ? 1 : float(r.uniform(kLeastScale, 2.5));
        d.turn = r.chance(0.2) ? float(r.uniform(-180, 180)) : 0;
        d.vx = r.chance(0.5) ? float(r.uniform(-6, 6)) : 0;
        d.vy = r.chance(0.3) ? float(r.uniform(-4, 4)) : 0;
        d.zoom = r.chance(0.2) ? float(r.uniform(0.97, 1.03)) : 1;
        placeAround(d, r);
        d.node = static_cast<GraphicsNode*>(service->displayList().createNode(8, nullptr));
        const int filtered = r.below(8);
        if (filtered == 0)
            d.node->filters = blur;
        else if (filtered == 1)
            d.node->filters = glow;
        paint(*d.node, d);
        root->addChildAt(*d.node, r.below(int(root->children.size()) + 1));
        pose(d);
        drawings.push_back(d);
    };
    for (int k = 0; k < wanted; ++k)
        make();
    std::string failure;
    for (int frame = 0; frame < kFrames && failure.empty(); ++frame) {
        std::vector<uint32_t> commands;
        for (Drawing& d : drawings) {
            if (!d.node)
                continue;
            if (d.detached) {
                if (r.chance(0.25)) {
                    d.detached = false;
                    root->addChildAt(*d.node, r.below(int(root->children.size()) + 1));
                }
            } else if (r.chance(0.03)) {
                d.detached = true;
                root->removeChild(*d.node);
            }
            if (d.away) {
                if (r.chance(0.3)) {
                    d.away = false;
                    placeAround(d, r);
                }
            } else if (r.chance(0.06)) {
                d.away = true;
            } else if (r.chance(0.06)) {
                placeAround(d, r);
            } else {
                d.x += d.vx;
                d.y += d.vy;
                d.scale = std::clamp(d.scale * d.zoom, kLeastScale, 4.0f);
            }
            if (r.chance(0.05))
                d.zoom = r.chance(0.5) ? 1 : float(r.uniform(0.9, 1.1));
            if (r.chance(0.05))
                d.turn += float(r.uniform(-40, 40));
            if (r.chance(0.05)) {
                d.content = r.next();
                paint(*d.node, d);
            }
            pose(d);
            // The page disposes of its picture (drawn again when next shown), or the drawing
            // goes.
            if (r.chance(0.02))
                commands.insert(commands.end(), {148, d.node->id});
            else if (r.chance(0.02))
                finalize(*std::exchange(d.node, nullptr));
        }
        if (r.chance(0.15))
            make();
        update(commands);
        service->nrRender();
        pastBudget = pastBudget || double(pictures->heldTexels()) > kBudget;
        const std::vector<uint8_t> seen = surfacePixels();
        const Difference d = compare(seen, freshPixels(drawings));
        if (d.pixels > 0) {
            failure = "frame " + std::to_string(frame) + ": " + std::to_string(d.pixels) + " pixels apart, up to "
                + std::to_string(d.most) + " levels at (" + std::to_string(d.atX) + ", " + std::to_string(d.atY)
                + "), with " + std::to_string(pictures->heldTexels()) + " texels held";
        }
    }
    for (Drawing& d : drawings) {
        if (d.node)
            finalize(*std::exchange(d.node, nullptr));
    }
    update();
    service->nrRender();
    if (failure.empty() && pictures->heldTexels() != start) {
        failure = "the pictures hold " + std::to_string(pictures->heldTexels()) + " texels after every drawing went, "
            + std::to_string(start) + " before";
    }
    return failure;
}

TEST_F(NativeRenderPictureBudgetModelTest, EveryFrameShowsWhatFreshPicturesShow)
{
    const char* replay = std::getenv("TOLVAN_SEED");
    const char* count = std::getenv("TOLVAN_SCENES");
    const uint64_t first = replay ? std::strtoull(replay, nullptr, 10) : 1;
    const uint64_t last = replay ? first : first + (count ? std::strtoull(count, nullptr, 10) : kScenes) - 1;
    int past = 0;
    for (uint64_t seed = first; seed <= last; ++seed) {
        bool pastBudget = false;
        const std::string failure = runScene(seed, pastBudget);
        ASSERT_EQ(failure, "") << "scene " << seed << "; replay with TOLVAN_SEED=" << seed;
        past += pastBudget;
    }
    std::printf("%llu scenes of %d frames, %d of them past the budget\n", (unsigned long long)(last - first + 1), kFrames,
                past);
    // Scenes on both sides of the budget, so that both are checked.
    if (!replay) {
        EXPECT_GT(past, 0);
        EXPECT_LT(uint64_t(past), last - first + 1);
    }
}

} // namespace
