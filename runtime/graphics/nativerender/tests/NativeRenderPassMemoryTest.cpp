// Still 1280x720 scenes that draw through offscreen passes, frame after frame through nrRender
// with no command buffer in between (as a title screen waits for a tap), in a child process
// whose address space is held to what it had plus a margin: a frame's passes must not outlive
// it, and what one frame's passes hold has a bound. Likewise the pictures of vector drawings
// far larger than the surface, on a stage far larger than it, and what the pictures of many
// such drawings hold together.

#include "runtime/graphics/nativerender/NativeRenderService.h"

#include "base/FileHelpers.h"
#include "base/RuntimeLog.h"
#include "runtime/graphics/displaylist/BitmapDataRecord.h"
#include "runtime/graphics/displaylist/BitmapNode.h"
#include "runtime/graphics/displaylist/ContainerNode.h"
#include "runtime/graphics/displaylist/DisplayList.h"
#include "runtime/graphics/displaylist/FilterRecord.h"
#include "runtime/graphics/displaylist/GraphicsNode.h"
#include "runtime/graphics/displaylist/render/NodeRasterizer.h"
#include "runtime/graphics/displaylist/render/NodeTexture.h"
#include "runtime/graphics/displaylist/render/PictureLedger.h"
#include "runtime/graphics/gl/GLCalls.h"
#include "runtime/graphics/gl/GLContext.h"
#include "runtime/graphics/nativerender/tests/support/NativeRenderStageTest.h"
#include "tools/testing/AddressSpace.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace tolvan;
using tolvan::test::Rgba;

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
const Rgba kRed{255, 0, 0, 255}, kClear{0, 0, 0, 0};
const char* kBudgetWarning = "offscreen passes of a frame would hold more than";

// Above what one frame's passes may hold (128 MiB), far below what 300 frames of full-screen
// passes take (a masked sprite's two passes are 7 MB a frame).
constexpr long kMarginBytes = 256L << 20;
// The hard limit lies this far beyond the margin: a scene that grows stops on its own check
// first, since an allocation refused under AddressSanitizer can hang in the sanitizer's report.
constexpr long kHeadroomBytes = 256L << 20;

// What the drawings' own textures hold, as GL has them.
uint64_t texelsOfTextures(const std::vector<GraphicsNode*>& shapes)
{
    uint64_t texels = 0;
    for (const GraphicsNode* shape : shapes) {
        const auto* picture = shape ? dynamic_cast<const NodeTexture*>(shape->cachedDrawing.get()) : nullptr;
        if (!picture || !picture->texture())
            continue;
        GLint width = 0, height = 0;
        gl::bindTexture(GL_TEXTURE_2D, picture->texture());
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
        texels += uint64_t(width) * uint64_t(height);
    }
    return texels;
}

class NativeRenderPassMemoryTest : public tolvan::test::NativeRenderStageTest {
protected:
    void SetUp() override
    {
        // Image 1: one red texel.
        ASSERT_NO_FATAL_FAILURE(startStage(kWidth, kHeight, [](int32_t id, int32_t& w, int32_t& h, std::vector<uint8_t>& rgba) {
            w = h = 1;
            rgba = {255, 0, 0, 255};
            return id == 1;
        }));
        red = service->displayList().createBitmapData(nullptr);
        red->setSource(BitmapDataRecord::Image, 1);
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
    ContainerNode& container(ContainerNode* parent)
    {
        auto& node = static_cast<ContainerNode&>(*service->displayList().createNode(parent ? 0 : 13, nullptr));
        if (parent)
            parent->addChildAt(node, int(parent->children.size()));
        return node;
    }
    // The red texel stretched over (x, y, width, height).
    BitmapNode& bitmap(ContainerNode& parent, float x, float y, float width, float height)
    {
        auto& node = static_cast<BitmapNode&>(*service->displayList().createNode(1, nullptr));
        node.setTexture(red);
        node.region = {0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 0};
        node.explicitWidth = width;
        node.explicitHeight = height;
        node.setX(x);
        node.setY(y);
        parent.addChildAt(node, int(parent.children.size()));
        return node;
    }
    Rgba at(int x, int y) { return tolvan::test::readPixel(x, kHeight - 1 - y); }
    // Every pixel of the surface as read through nrGetPixels, bottom row first.
    std::vector<uint8_t> surfacePixels()
    {
        std::vector<uint8_t> rgba(size_t(kWidth) * kHeight * 4);
        service->nrGetPixels(0, 0, kWidth, kHeight, rgba.data(), rgba.size());
        return rgba;
    }
    // A few frames first, so that the engine's shaders, threads and the scene's textures exist
    // before the limit; then `frames` more in a child that may grow by the margin, and must end
    // on `expected` at (x, y), and on `otherExpected` at (otherX, otherY) when given.
    // `inChild` changes the scene once the child is held.
    void expectStillFramesWithinMemory(int frames, int x, int y, Rgba expected,
                                       const std::function<void()>& inChild = {}, int otherX = -1, int otherY = -1,
                                       Rgba otherExpected = {})
    {
        for (int frame = 0; frame < 3; ++frame)
            service->nrRender();
        EXPECT_EXIT(
            {
                const long start = tolvan::test::addressSpaceBytes();
                tolvan::test::holdAddressSpace(kMarginBytes + kHeadroomBytes);
                if (inChild)
                    inChild();
                for (int frame = 0; frame < frames; ++frame) {
                    service->nrRender();
                    const long grown = tolvan::test::addressSpaceBytes() - start;
                    if (grown > kMarginBytes) {
                        std::fprintf(stderr, "frame %d: %ld MB more address space\n", frame, grown >> 20);
                        std::exit(1);
                    }
                }
                const Rgba pixel = at(x, y);
                std::fprintf(stderr, "pixel %d %d %d %d\n", pixel[0], pixel[1], pixel[2], pixel[3]);
                bool ok = pixel == expected;
                if (otherX >= 0) {
                    const Rgba other = at(otherX, otherY);
                    std::fprintf(stderr, "other pixel %d %d %d %d\n", other[0], other[1], other[2], other[3]);
                    ok = ok && other == otherExpected;
                }
                std::exit(ok ? 0 : 1);
            },
            testing::ExitedWithCode(0), "");
    }
    size_t warnings() const
    {
        const std::string log(readFileBytes(home.file("log/log.txt")).view());
        size_t count = 0;
        for (size_t at = log.find(kBudgetWarning); at != std::string::npos; at = log.find(kBudgetWarning, at + 1))
            ++count;
        return count;
    }

    BitmapDataRecord* red = nullptr;
};

TEST_F(NativeRenderPassMemoryTest, StillMaskedSpriteKeepsMemoryFlat)
{
    // A full-screen group cut to the screen's left half by a mask node: a content and a mask
    // pass every frame.
    ContainerNode& group = container(root);
    bitmap(group, 0, 0, kWidth, kHeight);
    group.setMask(&bitmap(*root, 0, 0, kWidth / 2, kHeight));
    expectStillFramesWithinMemory(300, kWidth / 4, kHeight / 2, kRed);
    EXPECT_EQ(at(kWidth / 4, kHeight / 2), kRed);
    EXPECT_EQ(at(kWidth * 3 / 4, kHeight / 2), kClear);
    EXPECT_EQ(warnings(), 0u);
}

TEST_F(NativeRenderPassMemoryTest, StillNestedBlendedGroupsStayWithinThePassBudget)
{
    // Fifty additive groups, each inside the one before, around one full-screen bitmap: a pass
    // a level would hold 50 screens at once. Past the budget the inner levels blend child by
    // child, with one warning for all frames, and the bitmap still shows. Some thirty
    // full-screen passes a frame are slow on Mesa's software rasteriser, and two frames that
    // kept their passes would pass the margin: thirty frames tell.
    ContainerNode* parent = root;
    for (int level = 0; level < 50; ++level) {
        parent = &container(parent);
        parent->blendMode = 1;
    }
    bitmap(*parent, 0, 0, kWidth, kHeight);
    expectStillFramesWithinMemory(30, kWidth / 2, kHeight / 2, kRed);
    EXPECT_EQ(at(kWidth / 2, kHeight / 2), kRed);
    EXPECT_EQ(warnings(), 1u);
}

} // namespace

TEST_F(NativeRenderPassMemoryTest, AStageFarLargerThanItsSurfaceHasTheSurfacesPassesAndBudget)
{
    // The page calls its stage 8192x8192 on a 1280x720 surface, which shows the stage's
    // bottom-left corner. Eight masked sprites of sizes the passes could not share, each
    // covering that corner, each cut to the screen's left half by its mask: passes of the
    // stage's size would hold a gigabyte. Passes of what is shown are the surface's size, and
    // the sprites still show, cut where their masks end.
    constexpr float kStage = 8192;
    service->nrResize(kStage, kStage);
    ContainerNode& warm = container(root);
    bitmap(warm, 0, kStage - 64, 64, 64);
    warm.setMask(&bitmap(*root, 0, kStage - 64, 32, 64));
    expectStillFramesWithinMemory(
        10, kWidth / 4, kHeight / 2, kRed, [&] {
            for (int sprite = 0; sprite < 8; ++sprite) {
                const float side = 4096 + 512 * float(sprite);
                ContainerNode& group = container(root);
                bitmap(group, 0, kStage - side, side, side);
                group.setMask(&bitmap(*root, 0, kStage - side, kWidth / 2, side));
            }
        },
        kWidth * 3 / 4, kHeight / 2, kClear);
    EXPECT_EQ(warnings(), 0u);
}

TEST_F(NativeRenderPassMemoryTest, DrawingsFarLargerThanTheSurfaceArePicturedAsFarAsItShows)
{
    // Four translucent 16000x16000 rectangles, their top-left corners in view, drawn on a
    // 1280x720 stage, and drawn again on a 16384x16384 one that the same surface shows the
    // bottom-left corner of, where they are moved to. Pictures of the stage's size would take
    // 6 GB; pictures of what the surface shows take what they take on the small stage, and the
    // surface shows the same pixels.
    std::vector<GraphicsNode*> shapes;
    auto paint = [&](float top) {
        const uint32_t colours[] = {0xff0000, 0x00ff00, 0x0000ff, 0xffffff};
        for (int k = 0; k < 4; ++k) {
            GraphicsNode& shape = *shapes[size_t(k)];
            shape.clearGraphics();
            shape.beginFill(int32_t(colours[k]), 0.5f);
            shape.drawRect(0, 0, 16000, 16000);
            shape.endFill();
            shape.setX(100 + 250 * float(k));
            shape.setY(top + 50 + 120 * float(k));
        }
    };
    for (int k = 0; k < 4; ++k) {
        shapes.push_back(&static_cast<GraphicsNode&>(*service->displayList().createNode(8, nullptr)));
        root->addChildAt(*shapes.back(), k);
    }
    paint(0);
    auto picturesTexels = [&] {
        double texels = 0;
        for (GraphicsNode* shape : shapes) {
            const auto* picture = dynamic_cast<const NodeTexture*>(shape->cachedDrawing.get());
            if (!picture || !picture->valid || picture->width > kWidth || picture->height > kWidth)
                return -1.0;
            texels += double(picture->width) * picture->height;
        }
        return texels;
    };
    service->nrRender();
    const std::vector<uint8_t> small = surfacePixels();
    const double smallTexels = picturesTexels();
    ASSERT_GT(smallTexels, 0);
    EXPECT_EQ(at(90, 60)[3], 0);
    EXPECT_EQ(at(110, 60)[3], 127);
    EXPECT_GT(at(1279, 719)[3], at(110, 60)[3]);
    EXPECT_EXIT(
        {
            tolvan::test::holdAddressSpace(kMarginBytes + kHeadroomBytes);
            service->nrResize(16384, 16384);
            const float moved = service->renderer()->rootState().height - kHeight;
            paint(moved);
            service->nrRender();
            service->nrRender();
            const double texels = picturesTexels();
            size_t different = 0;
            const std::vector<uint8_t> large = surfacePixels();
            for (size_t i = 0; i < large.size(); ++i)
                different += large[i] != small[i];
            std::fprintf(stderr, "stage %.0f: pictures of %.0f texels against %.0f, %zu bytes different\n",
                         double(moved + kHeight), texels, smallTexels, different);
            std::exit(texels > 0 && texels <= 2 * smallTexels && different == 0 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(NativeRenderPassMemoryTest, ManyLargeDrawingsPartlyInViewHoldNoMoreThanTheBudgetPastWhatShows)
{
    // Forty translucent 4000x4000 drawings around the screen, each reaching into it by a strip
    // of 40 to 157 pixels from one of its sides. With a screen's side of room around each
    // strip they would hold 65 Mi texels, twice the budget: past the budget a picture holds
    // its strip alone, and the screen shows what the strips show drawn as drawings of their
    // own. Drawn anew, none has room.
    constexpr float kSide = 4000;
    constexpr int kDrawings = 40;
    const uint32_t colours[] = {0xff0000, 0x00ff00, 0x0000ff, 0xffffff};
    const DisplayRect screenRect{0, 0, float(kWidth), float(kHeight)};
    auto paint = [&](GraphicsNode& shape, const DisplayRect& r, int k) {
        shape.clearGraphics();
        shape.beginFill(int32_t(colours[k % 4]), 0.5f);
        shape.drawRect(0, 0, r.width, r.height);
        shape.endFill();
    };
    auto drawing = [&](const DisplayRect& r, int k) -> GraphicsNode& {
        auto& shape = static_cast<GraphicsNode&>(*service->displayList().createNode(8, nullptr));
        paint(shape, r, k);
        shape.setX(r.x);
        shape.setY(r.y);
        root->addChildAt(shape, int(root->children.size()));
        return shape;
    };
    std::vector<GraphicsNode*> shapes;
    std::vector<DisplayRect> placed, shown;
    double shownTexels = 0;
    for (int k = 0; k < kDrawings; ++k) {
        const float strip = 40 + 3 * float(k), along = 100 * float(k / 4) - 2000;
        DisplayRect r{along, along, kSide, kSide};
        switch (k % 4) {
        case 0: r.x = strip - kSide; break;
        case 1: r.y = strip - kSide; break;
        case 2: r.x = kWidth - strip; break;
        default: r.y = kHeight - strip; break;
        }
        shapes.push_back(&drawing(r, k));
        placed.push_back(r);
        shown.push_back(intersection(r, screenRect));
        shownTexels += double(shown.back().width) * shown.back().height;
    }
    const std::shared_ptr<PictureLedger> pictures = service->rasterizer().pictures();
    // What the live drawings' textures hold, counted from the nodes (a wrapped picture's
    // texture, larger than what it shows, as GL has it); of every `every`-th one from `first`
    // when given.
    auto texturesHold = [&](size_t first = 0, size_t every = 1) {
        uint64_t texels = 0;
        for (size_t k = first; k < shapes.size(); k += every) {
            const GraphicsNode* shape = shapes[k];
            const auto* picture = shape ? dynamic_cast<const NodeTexture*>(shape->cachedDrawing.get()) : nullptr;
            if (!picture)
                continue;
            GLint width = picture->width, height = picture->height;
            if (picture->wrapped()) {
                gl::bindTexture(GL_TEXTURE_2D, picture->texture());
                glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
                glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
            }
            texels += uint64_t(width) * uint64_t(height);
        }
        return texels;
    };
    service->nrRender();
    const std::vector<uint8_t> large = surfacePixels();
    EXPECT_EQ(pictures->heldTexels(), texturesHold());
    EXPECT_LE(double(pictures->heldTexels()), service->rasterizer().pictureBudget() + shownTexels);
    EXPECT_GT(at(20, kHeight / 2)[3], 0);

    // Drawn anew, as an animated page draws each frame: a drawing that changes is pictured
    // again as it does, and no room around its strip is drawn for nothing.
    for (int k = 0; k < kDrawings; ++k)
        paint(*shapes[size_t(k)], placed[size_t(k)], k);
    service->nrRender();
    EXPECT_EQ(double(pictures->heldTexels()), shownTexels);
    EXPECT_EQ(pictures->heldTexels(), texturesHold());
    EXPECT_TRUE(surfacePixels() == large);

    // Each way a picture ends gives its count back: the page clears the drawing (counted off
    // at the next frame that walks it) or disposes of its graphics (pictured again when next
    // drawn), or the node's script object goes (released at the next update).
    auto update = [&](std::vector<uint32_t> words) {
        words.insert(words.begin(), {0, uint32_t(words.size() + 2)});
        service->nrUpdate(reinterpret_cast<const uint8_t*>(words.data()), words.size() * 4);
    };
    auto release = [&](GraphicsNode* shape) {
        service->displayList().scriptObjectFinalized(DisplayList::ObjectKind::Node, int32_t(shape->id));
    };
    struct End {
        const char* what;
        uint32_t command; // 0: the script object goes
    };
    const End ends[] = {{"cleared", 165}, {"disposed", 148}, {"released", 0}};
    for (size_t row = 0; row < std::size(ends); ++row) {
        std::vector<uint32_t> commands;
        for (size_t k = row; k < shapes.size(); k += std::size(ends)) {
            if (ends[row].command)
                commands.insert(commands.end(), {ends[row].command, shapes[k]->id});
            else
                release(std::exchange(shapes[k], nullptr));
        }
        update(commands);
        EXPECT_EQ(pictures->heldTexels(), texturesHold()) << ends[row].what;
        EXPECT_EQ(texturesHold(row, std::size(ends)) == 0, ends[row].command != 165) << ends[row].what;
        service->nrRender();
        EXPECT_EQ(pictures->heldTexels(), texturesHold()) << ends[row].what << ", a frame after";
        EXPECT_EQ(texturesHold(row, std::size(ends)) == 0, ends[row].command != 148) << ends[row].what;
    }
    for (GraphicsNode* shape : shapes) {
        if (shape)
            release(shape);
    }
    update({});
    EXPECT_EQ(pictures->heldTexels(), 0u);

    // A fresh control: the strips alone, in the same order, each a drawing smaller than the
    // screen and so pictured whole.
    shapes.clear();
    for (int k = 0; k < kDrawings; ++k)
        shapes.push_back(&drawing(shown[size_t(k)], k));
    service->nrRender();
    EXPECT_EQ(pictures->heldTexels(), texturesHold());
    const std::vector<uint8_t> control = surfacePixels();
    size_t different = 0;
    for (size_t i = 0; i < control.size(); ++i)
        different += control[i] != large[i];
    EXPECT_EQ(different, 0u);

    // The service stops with the drawings still on its stage: nothing stays counted. A
    // reloaded page pictures its drawings afresh.
    service.reset();
    EXPECT_EQ(pictures->heldTexels(), 0u);
    service = std::make_unique<NativeRenderService>(*screen);
    service->nrResize(kWidth, kHeight);
    service->nrInit();
    root = &container(nullptr);
    shapes = {&drawing({0, 0, kSide, kSide}, 0)};
    service->nrRender();
    EXPECT_EQ(at(kWidth / 2, kHeight / 2), (Rgba{127, 0, 0, 127}));
    EXPECT_EQ(service->rasterizer().pictures()->heldTexels(), texturesHold());
    EXPECT_GT(texturesHold(), 0u);
}

TEST_F(NativeRenderPassMemoryTest, LargeDrawingsThatMoveOrGrowPastTheBudgetDrawOnlyWhatTheyUncover)
{
    // Forty translucent 4000x4000 drawings, each reaching into the screen from its left or its
    // right edge by a strip 100 to 1090 pixels wide over the screen's height. The first half
    // take the budget with room around their strips; the others have none, and their
    // pictures hold what shows. Moved a pixel a frame, or grown by a thousandth a frame, such a
    // drawing is drawn again only where it uncovers texels, and ahead of them as far as its
    // texture's slack holds: after the first frame of the motion, all the frames together
    // draw less than one frame shows, in few pieces. Shrunk by a hundredth a frame, it keeps
    // its texels while they are fine enough and draws the edges that come into view: the
    // frames together draw less than two frames show, not a whole picture each. The pictures
    // stay within the budget and what shows, and the screen shows, frame by frame, what
    // drawings of the parts shown alone (and a unit around) show.
    constexpr float kSide = 4000;
    constexpr int kDrawings = 40;
    constexpr int kFrames = 12;
    const uint32_t colours[] = {0xff0000, 0x00ff00, 0x0000ff, 0xffffff};
    struct Motion {
        const char* name;
        float step; // pixels right a frame
        float grow; // scale a frame
        double shows; // frames 2-12 together draw less than this many frames show
        uint64_t pieces; // pieces a drawing draws in frames 2-12 at most
    };
    const Motion motions[] = {{"move", 1, 1, 1, 1}, {"grow", 0, 1.001f, 1, 1}, {"shrink", 0, 0.99f, 2, 6}};
    struct Place {
        float x, y, scale;
    };
    auto placeOf = [&](int k, const Motion& motion, int frame) {
        const float wide = 100 + 90 * float(k % 12);
        const float x = k % 2 ? float(kWidth) - wide : wide - kSide;
        return Place{x + motion.step * float(frame), 360 - 2000 + 20 * float(k % 7),
                     float(std::pow(double(motion.grow), frame))};
    };
    // The drawing's rectangle in its own units: all of it, or for the control, what the
    // screen shows of it with a unit around, on whole units.
    auto rectOf = [&](const Place& p, bool control) {
        if (!control)
            return DisplayRect{0, 0, kSide, kSide};
        const double left = std::max(0.0, std::floor(-p.x / double(p.scale)) - 1);
        const double right = std::min(double(kSide), std::ceil((kWidth - p.x) / double(p.scale)) + 1);
        const double top = std::max(0.0, std::floor(-p.y / double(p.scale)) - 1);
        const double bottom = std::min(double(kSide), std::ceil((kHeight - p.y) / double(p.scale)) + 1);
        return DisplayRect{float(left), float(top), float(right - left), float(bottom - top)};
    };
    auto paint = [&](GraphicsNode& shape, int k, const DisplayRect& r) {
        shape.clearGraphics();
        shape.beginFill(int32_t(colours[k % 4]), 0.5f);
        shape.drawRect(r.x, r.y, r.width, r.height);
        shape.endFill();
    };
    std::vector<GraphicsNode*> shapes;
    auto place = [&](const Motion& motion, int frame, bool control) {
        for (int k = 0; k < kDrawings; ++k) {
            GraphicsNode& shape = *shapes[size_t(k)];
            const Place p = placeOf(k, motion, frame);
            shape.setX(p.x);
            shape.setY(p.y);
            shape.setScaleX(p.scale);
            shape.setScaleY(p.scale);
            if (control)
                paint(shape, k, rectOf(p, true));
        }
    };
    auto shownTexels = [&](const Motion& motion, int frame) {
        double texels = 0;
        for (int k = 0; k < kDrawings; ++k) {
            const Place p = placeOf(k, motion, frame);
            const DisplayRect r = intersection({p.x, p.y, kSide * p.scale, kSide * p.scale}, {0, 0, kWidth, kHeight});
            texels += double(r.width) * r.height;
        }
        return texels;
    };
    // What the live drawings' textures hold (each picture here is too high for the atlas and
    // has a texture of its own).
    auto texturesHold = [&] { return texelsOfTextures(shapes); };
    for (int k = 0; k < kDrawings; ++k) {
        shapes.push_back(&static_cast<GraphicsNode&>(*service->displayList().createNode(8, nullptr)));
        root->addChildAt(*shapes.back(), k);
        paint(*shapes.back(), k, {0, 0, kSide, kSide});
    }
    NodeRasterizer& rasterizer = service->rasterizer();
    const std::shared_ptr<PictureLedger> pictures = rasterizer.pictures();
    // The frames whose pixels the control shows again: the first, one between and the last.
    const int compared[] = {1, kFrames / 2, kFrames};
    std::vector<std::vector<uint8_t>> seen;
    for (const Motion& motion : motions) {
        place(motion, 0, false);
        service->nrRender();
        uint64_t drawn = 0, draws = 0;
        for (int frame = 1; frame <= kFrames; ++frame) {
            place(motion, frame, false);
            const uint64_t before = rasterizer.rasterizedTexels(), drawsBefore = rasterizer.pictureDraws();
            service->nrRender();
            if (frame > 1) {
                drawn += rasterizer.rasterizedTexels() - before;
                draws += rasterizer.pictureDraws() - drawsBefore;
            }
            const double shown = shownTexels(motion, frame);
            EXPECT_EQ(pictures->heldTexels(), texturesHold()) << motion.name << " frame " << frame;
            EXPECT_LE(double(pictures->heldTexels()), rasterizer.pictureBudget() + 1.5 * shown)
                << motion.name << " frame " << frame;
            if (std::find(std::begin(compared), std::end(compared), frame) != std::end(compared))
                seen.push_back(surfacePixels());
        }
        EXPECT_LT(double(drawn), motion.shows * shownTexels(motion, kFrames))
            << motion.name << ": " << drawn << " texels drawn in frames 2 to " << kFrames;
        // Each piece costs a surface, the paths' replay and an upload however narrow: a drawing
        // that keeps moving or growing draws ahead into its texture's slack, and pays for one
        // only once in many frames.
        EXPECT_LE(draws, motion.pieces * kDrawings) << motion.name << ": pieces drawn in frames 2 to " << kFrames;
    }

    // Each way a picture ends gives its count back: cleared (counted off at the next frame
    // that walks the drawing), disposed, or its script object gone (released at the next
    // update).
    auto update = [&](std::vector<uint32_t> words) {
        words.insert(words.begin(), {0, uint32_t(words.size() + 2)});
        service->nrUpdate(reinterpret_cast<const uint8_t*>(words.data()), words.size() * 4);
    };
    const uint32_t ends[] = {165, 148, 0}; // cleared, disposed, released
    for (size_t row = 0; row < std::size(ends); ++row) {
        std::vector<uint32_t> commands;
        for (size_t k = row; k < shapes.size(); k += std::size(ends)) {
            if (ends[row])
                commands.insert(commands.end(), {ends[row], shapes[k]->id});
            else
                service->displayList().scriptObjectFinalized(DisplayList::ObjectKind::Node,
                                                             int32_t(std::exchange(shapes[k], nullptr)->id));
        }
        update(commands);
        EXPECT_EQ(pictures->heldTexels(), texturesHold()) << "end " << ends[row];
        service->nrRender();
        EXPECT_EQ(pictures->heldTexels(), texturesHold()) << "end " << ends[row] << ", a frame after";
    }
    for (GraphicsNode*& shape : shapes) {
        if (shape)
            service->displayList().scriptObjectFinalized(DisplayList::ObjectKind::Node, int32_t(std::exchange(shape, nullptr)->id));
    }
    update({});
    EXPECT_EQ(pictures->heldTexels(), 0u);

    // The control: the parts shown alone, drawings smaller than the screen pictured whole.
    for (int k = 0; k < kDrawings; ++k) {
        shapes[size_t(k)] = &static_cast<GraphicsNode&>(*service->displayList().createNode(8, nullptr));
        root->addChildAt(*shapes[size_t(k)], k);
    }
    size_t next = 0;
    for (const Motion& motion : motions) {
        for (int frame : compared) {
            place(motion, frame, true);
            service->nrRender();
            const std::vector<uint8_t> control = surfacePixels();
            size_t different = 0;
            for (size_t i = 0; i < control.size(); ++i)
                different += control[i] != seen[next][i];
            EXPECT_EQ(different, 0u) << motion.name << " frame " << frame;
            ++next;
        }
    }

    // The service stops with the control's drawings on its stage: nothing stays counted.
    service.reset();
    EXPECT_EQ(pictures->heldTexels(), 0u);
}

TEST_F(NativeRenderPassMemoryTest, LargeDrawingsBroughtIntoViewOneByOneArePicturedAsFarAsTheyShow)
{
    // Forty translucent 4000x4000 drawings kept right of the screen, brought one a frame into
    // it from its left or its right edge by a strip 100 to 1090 pixels wide over its height,
    // as the one before goes out again. Each is pictured as far as it shows (and a texel
    // around), not with a still drawing's room around its strip: that room cost a new texture
    // and fresh memory each frame before anything needed it. Then all stand in view and move
    // a pixel, and from their first pictures on they draw only the columns uncovered (and what
    // their textures' slack holds ahead of them). The screen shows what the parts shown, drawn
    // alone (and a unit around), show.
    constexpr float kSide = 4000, kOutside = 10000;
    constexpr int kDrawings = 40;
    const uint32_t colours[] = {0xff0000, 0x00ff00, 0x0000ff, 0xffffff};
    auto leftOf = [&](int k) {
        const float wide = 100 + 90 * float(k % 12);
        return k % 2 ? float(kWidth) - wide : wide - kSide;
    };
    auto topOf = [](int k) { return 360 - 2000 + 20 * float(k % 7); };
    auto shownOf = [&](int k, float x) {
        const DisplayRect r = intersection({x, topOf(k), kSide, kSide}, {0, 0, float(kWidth), float(kHeight)});
        return double(r.width) * r.height;
    };
    // The drawing in its own units, or for the control what the screen shows of it at `x`
    // with a unit around.
    auto paint = [&](GraphicsNode& shape, int k, float x, bool control) {
        DisplayRect r{0, 0, kSide, kSide};
        if (control) {
            const float left = std::max(0.0f, -x - 1), right = std::min(kSide, float(kWidth) - x + 1);
            r = {left, -topOf(k) - 1, right - left, float(kHeight) + 2};
        }
        shape.clearGraphics();
        shape.beginFill(int32_t(colours[k % 4]), 0.5f);
        shape.drawRect(r.x, r.y, r.width, r.height);
        shape.endFill();
    };
    std::vector<GraphicsNode*> shapes;
    auto make = [&](bool control) {
        for (int k = 0; k < kDrawings; ++k) {
            shapes.push_back(&static_cast<GraphicsNode&>(*service->displayList().createNode(8, nullptr)));
            root->addChildAt(*shapes.back(), k);
            paint(*shapes.back(), k, leftOf(k), control);
            shapes.back()->setX(leftOf(k) + kOutside);
            shapes.back()->setY(topOf(k));
        }
    };
    // What the live drawings' textures hold (each picture here is too high for the atlas and
    // has a texture of its own).
    auto texturesHold = [&] { return texelsOfTextures(shapes); };
    // Frame `frame` of the scene: up to kDrawings, drawing frame - 1 alone comes into view (and
    // the one before goes); then all stand in view, and after that all moved a pixel right.
    auto place = [&](int frame) {
        for (int k = 0; k < kDrawings; ++k) {
            const bool shown = frame > kDrawings || k == frame - 1;
            shapes[size_t(k)]->setX(leftOf(k) + (shown ? 0 : kOutside) + (frame > kDrawings + 1 ? 1 : 0));
        }
    };
    make(false);
    NodeRasterizer& rasterizer = service->rasterizer();
    const std::shared_ptr<PictureLedger> pictures = rasterizer.pictures();
    service->nrRender();
    const int compared[] = {1, kDrawings / 2, kDrawings, kDrawings + 2};
    std::vector<std::vector<uint8_t>> seen;
    double entered = 0;
    for (int frame = 1; frame <= kDrawings + 2; ++frame) {
        place(frame);
        const uint64_t before = rasterizer.rasterizedTexels();
        service->nrRender();
        const double drawn = double(rasterizer.rasterizedTexels() - before);
        if (frame <= kDrawings) {
            const double shown = shownOf(frame - 1, leftOf(frame - 1));
            entered += shown;
            EXPECT_LE(drawn, 1.05 * shown) << "frame " << frame;
        } else if (frame == kDrawings + 1) {
            EXPECT_EQ(drawn, 0) << "all in view as they came";
        } else {
            // The columns uncovered, and the textures' slack drawn ahead of them.
            EXPECT_LE(drawn, 3.0 * kDrawings * kHeight + double(pictures->heldTexels()) - entered) << "all moved a pixel";
        }
        EXPECT_EQ(pictures->heldTexels(), texturesHold()) << "frame " << frame;
        // Textures may hold some more than shows, as slack for what shows to grow into.
        EXPECT_LE(double(pictures->heldTexels()), std::min(rasterizer.pictureBudget(), 2.0 * entered))
            << "frame " << frame;
        if (std::find(std::begin(compared), std::end(compared), frame) != std::end(compared))
            seen.push_back(surfacePixels());
    }

    // The drawings' script objects go: nothing stays counted.
    for (GraphicsNode*& shape : shapes)
        service->displayList().scriptObjectFinalized(DisplayList::ObjectKind::Node, int32_t(std::exchange(shape, nullptr)->id));
    const uint32_t words[] = {0, 2};
    service->nrUpdate(reinterpret_cast<const uint8_t*>(words), sizeof(words));
    EXPECT_EQ(pictures->heldTexels(), 0u);

    // The control: the parts shown alone, drawings smaller than the screen pictured whole.
    shapes.clear();
    make(true);
    size_t next = 0;
    for (int frame : compared) {
        place(frame);
        for (int k = 0; k < kDrawings; ++k)
            paint(*shapes[size_t(k)], k, leftOf(k) + (frame > kDrawings + 1 ? 1 : 0), true);
        service->nrRender();
        const std::vector<uint8_t> control = surfacePixels();
        size_t different = 0;
        for (size_t i = 0; i < control.size(); ++i)
            different += control[i] != seen[next][i];
        EXPECT_EQ(different, 0u) << "frame " << frame;
        ++next;
    }
    service.reset();
    EXPECT_EQ(pictures->heldTexels(), 0u);
}

TEST_F(NativeRenderPassMemoryTest, LargeDrawingsThatLeaveAndComeBackPastTheBudgetShowTheirOwnPixels)
{
    // 4000x4000 drawings that cover the screen, each a faint ground with bars of its own
    // colour every 97 units, leave the screen and come back in at another place. Past the
    // budget a wrapped picture that leaves is given back: coming back, it is pictured afresh,
    // and the screen shows what fresh pictures of the same places show. 24 drawings stay
    // within the budget; 60 pass it, alone and inside a group under an 8x8 blur.
    constexpr float kSide = 4000, kOutside = 10000;
    constexpr int kTolerance = 2;
    struct Row {
        int drawings;
        bool blurred;
    };
    const Row rows[] = {{24, false}, {60, false}, {60, true}};
    auto blur = [&](float x, float y) {
        FilterRecord& record = *service->displayList().createFilter(nullptr);
        record.type = FilterRecord::Blur;
        record.setUniformNames("blur ");
        const float block[] = {2, x, y};
        record.setUniformData(block, 3);
        record.setPadding(8, 8, 8, 8);
        return service->displayList().filter(int32_t(record.id));
    };
    const std::shared_ptr<PictureLedger> pictures = service->rasterizer().pictures();
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.drawings) + (row.blurred ? " drawings under a blur" : " drawings"));
        ContainerNode& group = container(root);
        if (row.blurred)
            group.filters = {blur(8, 0), blur(0, 8)};
        std::vector<GraphicsNode*> shapes;
        for (int k = 0; k < row.drawings; ++k) {
            auto& shape = static_cast<GraphicsNode&>(*service->displayList().createNode(8, nullptr));
            group.addChildAt(shape, k);
            shape.beginFill(int32_t((0x102030 * uint32_t(k + 1)) & 0xffffff), 0.05f);
            shape.drawRect(0, 0, kSide, kSide);
            shape.beginFill(int32_t((0x4080c0 + 0x0b1d07 * uint32_t(k)) & 0xffffff), 1);
            for (float x = float(7 * k % 97); x < kSide; x += 97)
                shape.drawRect(x, 0, 3, kSide);
            shape.endFill();
            shapes.push_back(&shape);
        }
        // In view, out of it, and back at another place.
        const float places[][2] = {{-1000, -1500}, {-1000 + kOutside, -1500}, {-2000, -2500}};
        for (const auto& place : places) {
            for (int k = 0; k < row.drawings; ++k) {
                shapes[size_t(k)]->setX(place[0] + 11 * float(k));
                shapes[size_t(k)]->setY(place[1] + 5 * float(k));
            }
            service->nrRender();
        }
        EXPECT_GT(double(pictures->heldTexels()), row.drawings > 24 ? service->rasterizer().pictureBudget() : 0);
        const std::vector<uint8_t> back = surfacePixels();
        // Fresh pictures of the same places.
        for (GraphicsNode* shape : shapes)
            shape->cachedDrawing.reset();
        service->nrRender();
        const std::vector<uint8_t> fresh = surfacePixels();
        size_t different = 0;
        int most = 0;
        for (size_t i = 0; i < back.size(); ++i) {
            const int apart = std::abs(int(back[i]) - int(fresh[i]));
            most = std::max(most, apart);
            different += apart > kTolerance;
        }
        EXPECT_EQ(different, 0u) << "up to " << most << " levels apart";
        root->removeChild(group);
        for (GraphicsNode* shape : shapes)
            service->displayList().scriptObjectFinalized(DisplayList::ObjectKind::Node, int32_t(shape->id));
        service->displayList().scriptObjectFinalized(DisplayList::ObjectKind::Node, int32_t(group.id));
        const uint32_t words[] = {0, 2};
        service->nrUpdate(reinterpret_cast<const uint8_t*>(words), sizeof(words));
        EXPECT_EQ(pictures->heldTexels(), 0u);
    }
}
