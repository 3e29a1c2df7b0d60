// Vector drawings far larger than the 1280x720 surface under blurs, glows and drop shadows,
// read back as pixels: what a filter makes of a drawing depends on what the drawing holds
// where the filter reads, never on how far the drawing goes on past that.

#include "runtime/graphics/nativerender/NativeRenderService.h"

#include "base/FileHelpers.h"
#include "base/RuntimeLog.h"
#include "runtime/graphics/displaylist/ContainerNode.h"
#include "runtime/graphics/displaylist/DisplayList.h"
#include "runtime/graphics/displaylist/FilterRecord.h"
#include "runtime/graphics/displaylist/GraphicsNode.h"
#include "runtime/graphics/displaylist/render/NodeRasterizer.h"
#include "runtime/graphics/displaylist/render/PictureLedger.h"
#include "runtime/graphics/gl/GLContext.h"
#include "runtime/graphics/nativerender/tests/support/NativeRenderStageTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace tolvan;

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

struct Uniform {
    std::string name;
    std::vector<float> values;
};

class NativeRenderFilteredDrawingTest : public tolvan::test::NativeRenderStageTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(startStage(kWidth, kHeight));
    }
    // A filter as the page's writer sends it: its uniforms by name, its padding on every side.
    std::shared_ptr<FilterRecord> filter(int32_t type, const std::vector<Uniform>& uniforms, float padding)
    {
        FilterRecord& record = *service->displayList().createFilter(nullptr);
        record.type = type;
        std::string names;
        std::vector<float> block;
        for (const Uniform& u : uniforms) {
            names += u.name + " ";
            block.push_back(float(u.values.size()));
            block.insert(block.end(), u.values.begin(), u.values.end());
        }
        record.setUniformNames(names);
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

};

// Stripes across and down over a ground, as far as `region` (node units) reaches: what the
// filters below smear into each other wrongly if they read it at the wrong scale.
void paintStripes(GraphicsNode& shape, const DisplayRect& region)
{
    shape.clearGraphics();
    const float right = region.x + region.width, bottom = region.y + region.height;
    shape.beginFill(0x204080, 1);
    shape.drawRect(region.x, region.y, region.width, region.height);
    shape.beginFill(0xff8000, 1);
    for (float x = std::floor(region.x / 10) * 10; x < right; x += 10) {
        const float from = std::max(x, region.x), to = std::min(x + 4, right);
        if (to > from)
            shape.drawRect(from, region.y, to - from, region.height);
    }
    shape.beginFill(0x00ff80, 0.5f);
    for (float y = std::floor(region.y / 14) * 14; y < bottom; y += 14) {
        const float from = std::max(y, region.y), to = std::min(y + 3, bottom);
        if (to > from)
            shape.drawRect(region.x, from, region.width, to - from);
    }
    shape.endFill();
}

struct Difference {
    size_t pixels = 0; // differing by more than the tolerance in some channel
    int most = 0;
};

Difference compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int tolerance)
{
    Difference d;
    for (size_t i = 0; i < a.size(); i += 4) {
        int most = 0;
        for (size_t k = 0; k < 4; ++k)
            most = std::max(most, std::abs(int(a[i + k]) - int(b[i + k])));
        d.most = std::max(d.most, most);
        d.pixels += most > tolerance;
    }
    return d;
}

TEST_F(NativeRenderFilteredDrawingTest, LargeDrawingsUnderFiltersShowWhatTheirShownPartShows)
{
    // A 4000x4000 and an 8000x8000 drawing reaching 100 pixels into the stage from its left
    // edge, standing and then moved 2 pixels a frame, under an 8x8 blur (the writer's two
    // passes), a glow and a drop shadow. The control is a drawing of only what shows and what
    // the filters read around it (32 units each way), at the same place with the same filters:
    // the screen shows the same pixels, within the rasterizer's rounding.
    constexpr float kReach = 32;
    constexpr int kTolerance = 2;
    struct Filters {
        const char* name;
        std::vector<std::shared_ptr<FilterRecord>> list;
    };
    const float pi = float(M_PI);
    const Filters rows[] = {
        {"blur", {filter(FilterRecord::Blur, {{"blur", {8, 0}}}, 8), filter(FilterRecord::Blur, {{"blur", {0, 8}}}, 8)}},
        {"glow",
         {filter(FilterRecord::Glow,
                 {{"dist", {0}}, {"angle", {0}}, {"color", {1, 1, 0, 1}}, {"alpha", {1}}, {"blurX", {8}}, {"blurY", {8}},
                  {"strength", {2}}, {"inner", {0}}, {"knockout", {0}}, {"hideObject", {0}}},
                 8)}},
        {"drop shadow",
         {filter(FilterRecord::Glow,
                 {{"dist", {6}}, {"angle", {pi / 4}}, {"color", {0, 0, 0, 1}}, {"alpha", {0.8f}}, {"blurX", {6}},
                  {"blurY", {6}}, {"strength", {1}}, {"inner", {0}}, {"knockout", {0}}, {"hideObject", {0}}},
                 12)}},
    };
    const std::shared_ptr<PictureLedger> pictures = service->rasterizer().pictures();
    size_t ended = 0;
    for (const float side : {4000.0f, 8000.0f}) {
        for (const Filters& row : rows) {
            SCOPED_TRACE(std::string(row.name) + " over " + std::to_string(int(side)));
            auto& shape = static_cast<GraphicsNode&>(*service->displayList().createNode(8, nullptr));
            root->addChildAt(shape, 0);
            shape.filters = row.list;
            const float top = std::round(kHeight / 2.0f - side / 2);
            // Frame 0 stands; frames 1-3 move 2 pixels right each.
            const int frames = 4;
            std::vector<std::vector<uint8_t>> seen;
            paintStripes(shape, {0, 0, side, side});
            for (int frame = 0; frame < frames; ++frame) {
                shape.setX(100 - side + 2 * float(frame));
                shape.setY(top);
                service->nrRender();
                if (frame == 0)
                    service->nrRender(); // standing: the same again
                seen.push_back(surfacePixels());
            }
            // The control: what shows of the drawing at each place, and what lies within reach.
            for (int frame = 0; frame < frames; ++frame) {
                const float x = 100 - side + 2 * float(frame);
                const float left = std::max(0.0f, -x - kReach), right = std::min(side, float(kWidth) - x + kReach);
                const float up = std::max(0.0f, -top - kReach), down = std::min(side, float(kHeight) - top + kReach);
                paintStripes(shape, {left, up, right - left, down - up});
                shape.setX(x);
                service->nrRender();
                const Difference d = compare(seen[size_t(frame)], surfacePixels(), kTolerance);
                EXPECT_EQ(d.pixels, 0u) << "frame " << frame << ": up to " << d.most << " levels apart";
            }
            // The picture ends, in turn cleared (counted off at the next frame, which draws
            // nothing of the drawing), disposed, or with the drawing's script object gone:
            // nothing stays counted.
            EXPECT_GT(pictures->heldTexels(), 0u);
            const uint32_t ends[] = {165, 148, 0};
            if (const uint32_t end = ends[ended++ % std::size(ends)]) {
                const uint32_t words[] = {0, 4, end, shape.id};
                service->nrUpdate(reinterpret_cast<const uint8_t*>(words), sizeof(words));
                if (end == 165)
                    service->nrRender();
                EXPECT_EQ(pictures->heldTexels(), 0u) << "ended by command " << end;
            }
            root->removeChild(shape);
            service->displayList().scriptObjectFinalized(DisplayList::ObjectKind::Node, int32_t(shape.id));
            const uint32_t words[] = {0, 2};
            service->nrUpdate(reinterpret_cast<const uint8_t*>(words), sizeof(words));
            EXPECT_EQ(pictures->heldTexels(), 0u);
        }
    }
}

} // namespace

TEST_F(NativeRenderFilteredDrawingTest, AZoomedOutDrawingIsBlurredAsFarInItsUnitsAsASmallOne)
{
    // A 4000x4000 drawing at half scale fills the screen, so its blur pass holds some 2600
    // units in fewer than 1400 texels. The blur still spreads 8 of its units (4 pixels), as
    // over a 300x300 drawing of the same content at the same place, whose pass holds a unit a
    // texel. The large one's pass holds a texel per two units, so where colours meet its
    // ramps are sampled more coarsely: the two show the same within 16 levels, away from the
    // small one's edges (a blur read in the pass's texels spreads twice as far, some 70 off).
    auto& shape = static_cast<GraphicsNode&>(*service->displayList().createNode(8, nullptr));
    root->addChildAt(shape, 0);
    shape.filters = {filter(FilterRecord::Blur, {{"blur", {8, 0}}}, 8), filter(FilterRecord::Blur, {{"blur", {0, 8}}}, 8)};
    shape.setScaleX(0.5f);
    shape.setScaleY(0.5f);
    // Quarters of four colours meeting at (2000, 2000), shown at the screen's middle.
    auto paint = [&](const DisplayRect& region) {
        shape.clearGraphics();
        const uint32_t colours[] = {0xff0000, 0x00ff00, 0x0000ff, 0xffffff};
        for (int k = 0; k < 4; ++k) {
            const DisplayRect quarter = intersection(region, {k % 2 ? 2000.0f : 0.0f, k / 2 ? 2000.0f : 0.0f, 2000, 2000});
            if (quarter.width <= 0 || quarter.height <= 0)
                continue;
            shape.beginFill(int32_t(colours[k]), 1);
            shape.drawRect(quarter.x, quarter.y, quarter.width, quarter.height);
        }
        shape.endFill();
    };
    shape.setX(kWidth / 2.0f - 1000);
    shape.setY(kHeight / 2.0f - 1000);
    paint({0, 0, 4000, 4000});
    service->nrRender();
    const std::vector<uint8_t> large = surfacePixels();
    paint({1850, 1850, 300, 300});
    service->nrRender();
    const std::vector<uint8_t> small = surfacePixels();
    // The small drawing's 150 pixels, less what its own edges' blur reaches.
    int most = 0;
    for (int y = kHeight / 2 - 60; y < kHeight / 2 + 60; ++y) {
        for (int x = kWidth / 2 - 60; x < kWidth / 2 + 60; ++x) {
            const size_t at = (size_t(y) * kWidth + size_t(x)) * 4;
            for (size_t k = 0; k < 4; ++k)
                most = std::max(most, std::abs(int(large[at + k]) - int(small[at + k])));
        }
    }
    EXPECT_LE(most, 16);
}
