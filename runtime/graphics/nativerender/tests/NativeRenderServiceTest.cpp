// The native render service on headless GL: the script objects' lifetime across a stop and
// the next start, the coordinate and metric answers, and what nrRenderDisplayObject draws.

#include "runtime/graphics/nativerender/NativeRenderService.h"

#include "runtime/core/NativeRendererApi.h"
#include "runtime/graphics/displaylist/ContainerNode.h"
#include "runtime/graphics/displaylist/DisplayList.h"
#include "runtime/graphics/displaylist/GraphicsNode.h"
#include "runtime/graphics/gl/GLContext.h"
#include "runtime/graphics/gl/tests/support/HeadlessGL.h"
#include "runtime/graphics/nativerender/NrNode.h"

#include <gtest/gtest.h>

#include <memory>

using namespace tolvan;
using tolvan::test::Rgba;

namespace {

constexpr int kSize = 64;

class NativeRenderServiceTest : public tolvan::test::HeadlessGLTest {
protected:
    void SetUp() override
    {
        HeadlessGLTest::SetUp();
        screen = std::make_unique<GLContext>();
        ASSERT_TRUE(screen->valid());
        screen->layoutFramebuffer(kSize, kSize);
        service = std::make_unique<NativeRenderService>(*screen);
    }
    void TearDown() override
    {
        service.reset();
        screen.reset();
        HeadlessGLTest::TearDown();
    }
    DisplayNode& node(int32_t type, ContainerNode* parent = nullptr)
    {
        DisplayNode& made = *service->displayList().createNode(type, nullptr);
        if (parent)
            parent->addChildAt(made, int(parent->children.size()));
        return made;
    }
    // An empty command buffer: the deferred releases run after it.
    void emptyUpdate()
    {
        const uint32_t words[2] = {0, 2};
        service->nrUpdate(reinterpret_cast<const uint8_t*>(words), sizeof words);
    }
    Rgba at(int x, int y) { return tolvan::test::readPixel(x, kSize - 1 - y); }

    std::unique_ptr<GLContext> screen;
    std::unique_ptr<NativeRenderService> service;
};

TEST_F(NativeRenderServiceTest, ScriptNodesNeverReachTheListOfALaterStart)
{
    EXPECT_EQ(nativeRendererApi(), service.get());
    NrNode* stage = NrNode::create(13);
    NrNode* second = NrNode::create(13);
    NrNode* unknown = NrNode::create(99);
    ASSERT_GT(stage->nativeId(), 0);
    EXPECT_EQ(unknown->nativeId(), 0);
    EXPECT_EQ(int32_t(service->displayList().root()->id), second->nativeId());

    // The stop: the old list goes, and its script objects forget their ids.
    service.reset();
    EXPECT_EQ(nativeRendererApi(), nullptr);
    EXPECT_EQ(stage->nativeId(), 0);
    service = std::make_unique<NativeRenderService>(*screen);
    EXPECT_EQ(service->displayList().root(), nullptr);
    service->nrInit();
    NrNode* fresh = NrNode::create(0);
    const int32_t freshId = fresh->nativeId();
    ASSERT_GT(freshId, 0);

    // Old objects collected now must not take the new list's node with the same id.
    NativeObject::unref(stage);
    NativeObject::unref(second);
    NativeObject::unref(unknown);
    emptyUpdate();
    EXPECT_NE(service->displayList().node(freshId), nullptr);
    // Its own object collected: released after the next buffer.
    NativeObject::unref(fresh);
    EXPECT_NE(service->displayList().node(freshId), nullptr);
    emptyUpdate();
    EXPECT_EQ(service->displayList().node(freshId), nullptr);
}

TEST_F(NativeRenderServiceTest, CoordinatesAndMetricsAnswerForKnownAndUnknownIds)
{
    auto& parent = static_cast<ContainerNode&>(node(0));
    parent.setScaleX(2);
    parent.setScaleY(2);
    DisplayNode& child = node(0, &parent);
    child.setX(10);
    DisplayNode& bitmap = node(1, &parent);
    const struct {
        std::string answer, expected;
    } cases[] = {
        {service->nrLocalToGlobal(child.id, 0, 0), "20.000000,0.000000"},
        {service->nrGlobalToLocal(child.id, 20, 4), "0.000000,2.000000"},
        {service->nrLocalToGlobal(999, 1, 1), "0,0"},
        {service->nrGlobalToLocal(-1, 1, 1), "0,0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.answer, c.expected);
    EXPECT_EQ(service->nrGetTextWidth(bitmap.id), -1);
    EXPECT_EQ(service->nrGetTextHeight(bitmap.id), -1);
    EXPECT_EQ(service->nrGetTextFieldWidth(999), -1);
    EXPECT_EQ(service->nrGetTextFieldHeight(0), -1);
}

TEST_F(NativeRenderServiceTest, CustomImagesNeedTheRendererAndSoundSizes)
{
    // One 4x4 ETC1 block: kept (an id) once the renderer exists; sizes beyond 32 bits refused.
    const uint8_t block[8] = {};
    constexpr int64_t kEtc1 = 0x8D64;
    EXPECT_EQ(service->nrAddCustomImageData(block, sizeof block, 4, 4, 1, kEtc1), -1);
    service->nrResize(kSize, kSize);
    service->nrInit();
    EXPECT_GE(service->nrAddCustomImageData(block, sizeof block, 4, 4, 1, kEtc1), 0);
    EXPECT_EQ(service->nrAddCustomImageData(block, sizeof block, int64_t(1) << 32, 4, 1, kEtc1), -1);
}

TEST_F(NativeRenderServiceTest, RenderDisplayObjectWithAnOffsetShiftsByTheScaledOffset)
{
    auto& shape = static_cast<GraphicsNode&>(node(8));
    shape.beginFill(0x0000ff, 1);
    shape.drawRect(0, 0, 24, 16);
    shape.endFill();
    // Nothing to draw with before nrInit, and no failure; the size given now is kept for it.
    service->nrRenderDisplayObject(shape.id, 2, true, 5, 5, 0, 0);
    service->nrResize(kSize, kSize);
    service->nrInit();

    // At scale 2 the 48x32 picture moves by (-10, -10).
    service->nrRenderDisplayObject(shape.id, 2, true, 5, 5, 0, 0);
    EXPECT_EQ(at(36, 20), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(at(38, 22), (Rgba{0, 0, 0, 0}));
    service->nrRenderDisplayObject(shape.id, 2, false, 5, 5, 0, 0);
    EXPECT_EQ(at(38, 22), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(at(49, 33), (Rgba{0, 0, 0, 0}));
    // nrRender without a root draws nothing and leaves the screen as it was.
    service->nrRender();
    EXPECT_EQ(at(38, 22), (Rgba{0, 0, 255, 255}));
}

} // namespace
